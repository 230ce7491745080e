/// \file
/// The kernel's file stream over the C library's buffered files.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon_i.h"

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

    /// The stream's `KCStream_j` twin, made on the first call.
    xobject* GetWrapper() override;

    const char* GetPath() const { return m_path; }
    bool IsOpen() const { return m_file != nullptr; }

private:
    FILE* m_file = nullptr;
    char* m_path = nullptr;
    /// The last transfer was a read: a write must seek first (the C rule between directions).
    bool m_lastRead = false;
};
