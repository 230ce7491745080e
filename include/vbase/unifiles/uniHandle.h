/// \file
/// The buffered handle of the uniform file layer: what `uni_open` hands its caller. It owns the open
/// `unifile`, keeps the logical position and a read window over the file, and offers reads, line
/// reads, writes, seeks and one-byte push-back.
///
/// Compared to a plain `unifile`, reads go through the window (the file is read only when the window
/// is exhausted, one full buffer at a time), and two hooks bracket every transfer so that the
/// statistics handle can time and count them.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkString.h"

class unifile;

/// The buffer size used when `UNI_BUF_SIZE` is not set.
constexpr int kUniDefaultBufSize = 133120;

/// A file handle with a read window. While the position lies inside the window the file stands at
/// the window's end (where the next refill starts); otherwise the file stands at the position.
/// Writes are never buffered: they go straight to the file and keep the window showing its bytes.
class VB_API uniHandle {
public:
    uniHandle() = default;
    uniHandle(const uniHandle&) = delete;
    uniHandle& operator=(const uniHandle&) = delete;

    /// Called before every transfer with the file.
    virtual void BeforeIO(bool isRead);
    /// Called after every successful transfer with its file offset and size.
    virtual void AfterIO(long offset, int size);
    /// Releases the path only: callers `Close` first.
    virtual ~uniHandle();
    /// Opens the path with a file mode; a mode with bit 1 (reading) gets a buffer.
    virtual bool Open(const char* path, int mode);
    /// Closes and deletes the file and frees an owned buffer.
    virtual bool Close();

    /// Reads up to size bytes; count gets the number read (0 at the end). A failure leaves the
    /// position where it was and writes no count.
    bool Read(void* data, int size, int& count);
    /// Reads up to size bytes, stopping after the stop byte (stored and counted). No terminator is
    /// added.
    bool Gets(char* data, int size, char stop, int& count);
    /// Writes size bytes at the position.
    bool Write(const void* data, int size);
    /// Moves to the position; -1 moves to the end.
    bool Seek(long position);
    /// Pushes one byte back: the position moves back by one and the window shows the byte there.
    /// Only a buffered handle whose previous byte is inside the window can do it; the file is not
    /// written.
    bool Ungetc(unsigned char byte);
    /// Uses the caller's buffer of the size (not owned), or no buffer when size is not above 0.
    bool SetBuffer(void* buffer, int size);
    /// The position (the file is asked only when the handle is unbuffered).
    bool Tell(long& position);

    const btkString& GetPath() const { return path; }
    long GetPosition() const { return position; }
    bool IsBuffered() const { return buffer != nullptr; }
    int GetBufferSize() const { return bufferSize; }
    long GetBytesRead() const { return bytesRead; }
    unifile* GetFile() const { return file; }
    int GetCallerMode() const { return callerMode; }
    void SetCallerMode(int mode) { callerMode = mode; }
    int GetCallerFlag() const { return callerFlag; }

    /// A plain handle.
    static uniHandle* Create();
    /// The file mode for a mode of `uni_open`: 0 -> 1, 1 -> 2, 2 -> 3, 8 -> 9, 9 -> 10, 10 -> 11,
    /// anything else 1, or 9 when it has bit 8.
    static int FileMode(int callerMode);
    /// The process-wide buffer size: `UNI_BUF_SIZE` read once (a leading decimal number, 0 when
    /// it has none or does not fit a positive int), else 133,120.
    static int ProcessBufferSize();

protected:
    btkString path;
    long position = 0;
    long windowStart = 0;
    long windowEnd = 0;
    unsigned char* buffer = nullptr;
    int bufferSize = 0;
    bool ownsBuffer = false;
    unifile* file = nullptr;
    long bytesRead = 0; // 64-bit: a long-lived handle may deliver more than 2 GB
    int callerMode = 0;
    int callerFlag = 1;

private:
    bool InWindow(long p) const { return buffer && windowStart <= p && p < windowEnd; }
    void DropWindow() { windowStart = windowEnd = 0; }
    void FreeBuffer();
    /// Puts the file where the window rule wants it after a transfer left it elsewhere; drops the
    /// window when that fails.
    void RestoreFile();
    /// The buffered read loop of `Read` and `Gets` (stop < 0: no stop byte).
    bool ReadBuffered(unsigned char* data, int size, int stop, int& count);
};

/// Makes a handle of the process's kind (statistics when `UNI_STATISTICS` is set, chosen once) and
/// opens the path with the file mode; null when the open fails.
VB_EXTERN_C VB_API uniHandle* uni_handle_open(const char* path, int fileMode);
