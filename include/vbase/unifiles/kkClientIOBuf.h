/// \file
/// `kkClientIOBuf`: any client stream of the kernel presented as an open file of the uniform file
/// layer, so that file code can read and write a client's stream as it reads and writes files.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/unifiles/unibuf.h"

/// A client stream as an in-process buffer file ("fakename", mode 3). It keeps its own position,
/// where the stream is known to stand, and the highest position a read or write reached.
class VB_API kkClientIOBuf : public unibuf {
public:
    /// Keeps the stream and moves it to 0; an exception of that call passes to the caller.
    explicit kkClientIOBuf(xrchandle<KCStream> stream);
    ~kkClientIOBuf() override;

    bool Read(void* memory, unsigned count, unsigned& readCount) override;
    bool Write(const void* memory, unsigned count) override;
    bool GetPos(long& position) override;
    /// -1 moves the stream to its end and takes the position from it; other values (0 to INT_MAX)
    /// only set the position, the stream moves at the next transfer.
    bool SetPos(long position) override;
    /// Drops the stream.
    void DoClose() override;

    int GetSize() const { return m_size; }

private:
    /// Moves the stream to the position when it stands elsewhere (or nobody knows where).
    void Seek();

    xrchandle<KCStream> m_stream;
    int m_position = 0;
    int m_streamPosition = 0;
    int m_size = 0;
    bool m_streamKnown = true;
};
