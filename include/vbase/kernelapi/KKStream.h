/// \file
/// The kernel's file stream over the C library's buffered files, and `kkClientIOBuf`, which
/// presents any client stream as an open file of the uniform file layer.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon_i.h"
#include "vbase/unifiles/unibuf.h"

#include <stdio.h>

/// A stream over a file of the path it was made with. Positions are int: a file position that does
/// not fit gives -1, and no seek goes past 2 GiB.
class VB_API KKStream : public KCCommon_i, public virtual KCStream {
public:
    /// Copies the path; no file is open.
    explicit KKStream(const char* path);
    /// Closes the file, then frees the path copy.
    ~KKStream() override;

    /// Opens the path with the `fopen` mode (closing a file still open first); true when a file is
    /// open afterwards.
    bool Open(const char* mode);

    /// Reads up to count bytes (never more than the buffer can hold) and sets the buffer's count to
    /// the number read; without a file it does nothing.
    void Read(xrchandle<KByteBuffer> buffer, int count) override;
    /// Writes the buffer's bytes and flushes; true only when all were written and the flush
    /// succeeded. False without a file.
    bool Write(xrchandle<KByteBuffer> buffer) override;
    /// The file position; -1 without a file or when it does not fit an int.
    int GetPos() override;
    /// -1 moves to the end, other values to that offset; false without a file or when the seek fails.
    bool SetPos(int position) override;
    /// Closes the file; false without a file or when the close fails.
    bool DoClose() override;

    const char* GetPath() const { return m_path; }
    bool IsOpen() const { return m_file != nullptr; }

private:
    FILE* m_file = nullptr;
    char* m_path = nullptr;
    /// The last transfer was a read: a write must seek first (the C rule between directions).
    bool m_lastRead = false;
};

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
