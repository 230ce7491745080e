/// \file
/// A standard stream buffer over one file (`btkFileBuf`), and the typed data stream over it
/// (`btkFileDataStream`).
///
/// Binary files (mode bit `kBinary`) are read and written through the file's descriptor, with an
/// optional cache block for random access: reads fill the block a whole block at a time, writes
/// gather in the block as a dirty range that reaches the file on a synchronise, a seek out of the
/// cached window, a read, a close or when the block is full. Text files go through a C stream over
/// the descriptor (buffered with the cache size, unbuffered without a block); Linux translates no
/// line ends, so text and binary files hold the same bytes.
///
/// Compared to `std::filebuf`, positions are logical and kept by the buffer itself (64-bit), the
/// cache block can be replaced or dropped at any time (`SetBuffer`), and the raw operations are
/// virtual so that a derived buffer can reach another kind of file.
///
/// Linux has no share modes: the sharing a mode asks for ("deny write" for reading, "deny read"
/// for writing) cannot be enforced, and other openers are never kept out.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkDataStream.h"
#include "vbase/toolkit/btkEvent.h"
#include "vbase/toolkit/btkString.h"

#include <cstdint>
#include <cstdio>
#include <streambuf>

/// A stream buffer over one file.
class VB_API btkFileBuf : public std::streambuf {
public:
    /// Open-mode bits. The accepted combinations of in, out, append and truncate:
    /// in (the file must exist); out or out + truncate (made anew); in + out or in + out + append
    /// (opened or made); out + append (opened or made); in + out + truncate (made anew). At-end moves
    /// the position to the end once opened; append writes every byte at the end.
    enum Mode : int { kIn = 1, kOut = 2, kAte = 4, kApp = 8, kTrunc = 16, kBinary = 32 };

    /// No file; a cache size above 0 makes a cache block of that size, owned by the buffer.
    explicit btkFileBuf(uint32_t cacheSize = 0);
    /// Writes the dirty range and, when open and owner, closes the file.
    ~btkFileBuf() override;
    btkFileBuf(const btkFileBuf&) = delete;
    btkFileBuf& operator=(const btkFileBuf&) = delete;

    /// Writes the dirty range, empties the cache and frees an owned block; then caches in the given
    /// block (not owned) when block and size are given, else not at all.
    virtual void SetBuffer(char* block, uint32_t size);
    /// Opens the file with the mode; false for a refused combination, a buffer already open or a
    /// file that cannot be opened.
    virtual bool Open(const char* name, int mode);
    /// A new binary file for reading and writing (with append when asked) that no other opener
    /// reaches and that is gone once closed.
    virtual bool OpenTemporary(bool append);
    /// The raw operations on the file, at the file's own position: the count, or -1.
    virtual int64_t RawRead(char* destination, size_t n);
    virtual int64_t RawWrite(const char* source, size_t n);
    /// Sets the file's size; the position is kept.
    virtual bool Truncate(int64_t size);
    /// Moves the file's position (whence 0 begin, 1 current, 2 end): the new position, or -1.
    virtual int64_t RawSeek(int64_t offset, int whence);
    virtual bool RawFlush();
    virtual int64_t RawTell();
    /// Closes the file: 0, or -1 on failure.
    virtual int RawClose();

    /// Writes the dirty range and closes the file when the buffer owns it; false when the dirty range
    /// could not be written (its bytes are lost) or the close failed.
    bool Close();
    bool IsOpen() const { return open_; }
    int GetMode() const { return mode_; }
    /// The file's descriptor, -1 when none.
    btkHandle Handle() const { return handle_; }
    /// The logical position.
    int64_t Position() const;

protected:
    /// Takes an open descriptor of the file with the access the mode needs and finishes the open
    /// (binary or text by the mode); on failure the descriptor is closed.
    bool OpenDescriptor(int fd, int mode);

    int_type underflow() override;
    int_type overflow(int_type c) override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    /// Writes the dirty range (and flushes a text file's stream): 0, or -1 on failure.
    int sync() override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode) override;

private:
    bool Cached() const { return block_ && (mode_ & kBinary); }
    bool Text() const { return file_ != nullptr; }
    void EmptyWindowAt(int64_t p) { winStart_ = winEnd_ = dirtyStart_ = dirtyEnd_ = p; }
    /// The byte read ahead by underflow goes back to the logical position.
    void DropGetArea();
    /// Puts the file's position at the logical position before a raw read or write.
    bool PlaceFile(bool writing);
    bool WriteDirty();
    int64_t FileSize();
    int64_t SeekTo(int64_t p);
    int64_t CachedRead(char* destination, size_t n);
    bool CachedWrite(const char* source, size_t n);
    void Reset();

    btkHandle handle_ = btkInvalidHandle;
    int runtimeFd_ = -1;
    std::FILE* file_ = nullptr;
    bool open_ = false;
    bool owner_ = false;
    int mode_ = 0;
    int64_t pos_ = 0;
    int64_t filePos_ = -1; // the descriptor's position as last known; -1 unknown
    bool lastWrite_ = false;
    int64_t winStart_ = 0, winEnd_ = 0;
    int64_t dirtyStart_ = 0, dirtyEnd_ = 0;
    uint32_t capacity_ = 0;
    char* block_ = nullptr;
    bool ownsBlock_ = false;
    char oneByte_ = 0;
};

/// A typed data stream over a file. It owns its file buffer, and answers the file's descriptor as
/// its input handle when open for reading and as its output handle when open for writing.
class VB_API btkFileDataStream : public btkDataStream, public btkIHandle, public btkOHandle {
public:
    btkFileDataStream() = default;
    ~btkFileDataStream() override;
    btkFileDataStream(const btkFileDataStream&) = delete;
    btkFileDataStream& operator=(const btkFileDataStream&) = delete;

    /// Opens the file with the mode and the codec (the text codec when none is given; a binary codec
    /// adds `kBinary`); a file open before is closed first. False, with the stream closed, when the
    /// file cannot be opened.
    bool Open(const char* name, int mode, btkDataCodec* codec = nullptr);
    /// `Open` with in + out + truncate.
    bool OpenReadWriteNew(const char* name, btkDataCodec* codec = nullptr);

    btkHandle GetIHandle() override;
    btkHandle GetOHandle() override;
    btkFileBuf* GetFileBuf() const { return buf_; }
    const btkString& GetFileName() const { return name_; }

protected:
    /// A new file buffer: here one with a 4096-byte cache block.
    virtual btkFileBuf* MakeFileBuf();
    /// Writes what is pending, closes the file and deletes the buffer; false when that failed.
    bool DoClose() override;

private:
    int inOut_ = 0;
    btkString name_;
    btkFileBuf* buf_ = nullptr;
};
