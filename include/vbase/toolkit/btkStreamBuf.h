/// \file
/// Generic stream buffers and channels.
///
/// A generic buffer turns any byte source or sink with one plain operation (`Read` or `Write`, which
/// moves some bytes and answers how many) into a standard stream buffer with its own heap block, so
/// that data streams and standard formatted input and output run over sockets, handles and the
/// console. `btkIStreamBuf` reads, `btkOStreamBuf` writes, `btkIOStreamBuf` does both in one block of
/// twice the size (the get area in the first half, the put area in the second) and sends its pending
/// output before it waits for input.
///
/// A channel (`btkStreamChannel`) packages such a buffer with what a timed data stream needs besides:
/// wait sources for readiness, a read time-out, a timed-out flag and a non-blocking view of the bytes
/// already buffered. When a `Read` or `Write` moves nothing, the buffer of a channel waits on the
/// channel's wait source for that direction before it asks again, at most for the channel's time-out
/// (counted from the transfer's first wait), after which the transfer fails. A buffer without a
/// channel, or whose channel has no wait source, pauses briefly before it asks again.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkTime.h"

#include <cstdint>
#include <streambuf>

class btkWaitSource;

/// The size of a generic buffer (per direction), set by the most-derived class.
class VB_API btkStreamBufSize {
public:
    static constexpr uint32_t kDefaultSize = 4096;
    virtual ~btkStreamBufSize() = default;
    /// Stores the size; the buffers replace their block as well (and may refuse).
    virtual bool SetBufferSize(uint32_t n) {
        size = n;
        return true;
    }
    uint32_t size = kDefaultSize;
};

class btkStreamChannel;

/// The heap block of a generic buffer (none until first use, freed with the buffer) and the channel
/// whose wait sources and time-out its transfers wait on.
class VB_API btkStreamBufStorage {
public:
    btkStreamBufStorage() = default;
    ~btkStreamBufStorage();
    btkStreamBufStorage(const btkStreamBufStorage&) = delete;
    btkStreamBufStorage& operator=(const btkStreamBufStorage&) = delete;

    /// A new block of n bytes; null when it cannot be had (or n is 0).
    static char* NewBlock(uint64_t n);
    static void FreeBlock(char* block);

    char* block = nullptr;
    /// Set by the channel that carries the buffer (`btkStreamChannel::SetStreamBuf`), which must
    /// outlive the buffer's transfers; null for a buffer of its own.
    btkStreamChannel* channel = nullptr;
};

/// An input buffer over a `Read` operation.
class VB_API btkIStreamBuf : public virtual std::streambuf,
                             public virtual btkStreamBufSize,
                             public virtual btkStreamBufStorage {
public:
    /// Makes the block when there is none (the get area empty at its start): true when it did.
    virtual bool AllocateBuffers();
    /// Takes up to n bytes into the destination: the count, 0 when nothing came yet (asked again
    /// after a wait), -1 for the end of the input or an error.
    virtual long Read(char* destination, uint32_t n) = 0;
    /// A new size: refused when smaller than the unread bytes, which move to the new block.
    bool SetBufferSize(uint32_t n) override;

    /// The unread bytes of the get area.
    const char* UnreadBegin() const { return gptr(); }
    const char* UnreadEnd() const { return egptr(); }
    uint32_t Unread() const { return uint32_t(egptr() - gptr()); }
    /// Reads more behind the unread bytes: 1 when bytes came, 0 when the buffer has no room, -1 at
    /// the end of the input.
    int FillMore();

protected:
    /// Fills the get area: the first unread byte, or eof at the end of the input.
    int_type underflow() override;
    /// Writing into an input buffer is a broken invariant: the fatal stop.
    int_type overflow(int_type c) override;
    int sync() override { return 0; }
    std::streamsize showmanyc() override { return 0; }

    /// The fill: moves the unread bytes to the start of the block and reads behind them. The first
    /// byte, or eof (the end of the input, an error or the channel's time-out); noRoom tells a full
    /// buffer from the end of the input.
    int_type Fill(bool* noRoom);
    /// Moves the unread bytes to a new get area at start (which holds at least Unread() bytes).
    void MoveUnread(char* start);
};

/// An output buffer over a `Write` operation.
class VB_API btkOStreamBuf : public virtual std::streambuf,
                             public virtual btkStreamBufSize,
                             public virtual btkStreamBufStorage {
public:
    /// Makes the block when there is none (the put area the whole block, empty): true when it did.
    virtual bool AllocateBuffers();
    /// Takes up to n bytes from the source: the count, 0 when nothing was taken (asked again after a
    /// wait), -1 for an error.
    virtual long Write(const char* source, uint32_t n) = 0;
    /// A new size: refused when smaller than the pending bytes, which move to the new block.
    bool SetBufferSize(uint32_t n) override;

    /// The bytes written and not yet sent.
    uint32_t Pending() const { return uint32_t(pptr() - pbase()); }

protected:
    /// Stores c after making room; flushes for eof. eof on failure.
    int_type overflow(int_type c) override;
    /// Reading from an output buffer is a broken invariant: the fatal stop.
    int_type underflow() override;
    /// Sends every pending byte: 0, or -1 on an error or the channel's time-out (the unsent bytes
    /// stay pending).
    int sync() override;

    /// The start of the put area's storage within the block.
    virtual char* PutStart() { return block; }
    int Flush();
    /// Sends what is pending once (asking again after a wait while nothing is taken); the rest moves
    /// to the start. The count taken, 0 when nothing was pending, -1 on an error or the time-out.
    long MakeRoom();
    void MovePending(char* start, uint32_t capacity);
};

/// A buffer that reads and writes, in one block of 2 x size bytes.
class VB_API btkIOStreamBuf : public btkIStreamBuf, public btkOStreamBuf {
public:
    bool AllocateBuffers() override;
    /// A new size: refused when smaller than the pending output or the unread input.
    bool SetBufferSize(uint32_t n) override;

protected:
    /// Sends the pending output first, then fills.
    int_type underflow() override;
    int_type overflow(int_type c) override { return btkOStreamBuf::overflow(c); }
    int sync() override { return btkOStreamBuf::sync(); }
    char* PutStart() override { return block ? block + size : nullptr; }
};

/// A read-only stream buffer over bytes held elsewhere; reading it consumes nothing there.
class VB_API btkStreamBufView : public std::streambuf {
public:
    void Set(const char* begin, const char* end) {
        char* b = const_cast<char*>(begin);
        setg(b, b, const_cast<char*>(end));
    }
};

/// A byte channel with one generic stream buffer, wait sources, a read time-out and views of what
/// it has buffered.
class VB_API btkStreamChannel {
public:
    btkStreamChannel() = default;
    virtual ~btkStreamChannel() = default;
    btkStreamChannel(const btkStreamChannel&) = delete;
    btkStreamChannel& operator=(const btkStreamChannel&) = delete;

    /// The buffer that data streams use as source and sink.
    std::streambuf* GetStreamBuf() const { return streamBuf_; }

    /// A read-only view of the buffered input, or null; the channel is in use until `EndInput`.
    virtual std::streambuf* BeginInput();
    virtual void EndInput();
    /// A new wait source that becomes ready when input is available (null when there is none).
    virtual btkWaitSource* NewInputWaitSource() = 0;
    virtual std::streambuf* BeginOutput();
    virtual void EndOutput();
    virtual btkWaitSource* NewOutputWaitSource() = 0;

    /// The read time-out, which also bounds the buffer's waits: ignored here, infinite, and never
    /// timed out.
    virtual void SetTimeout(int32_t seconds, int32_t microseconds);
    virtual btkTimeVal GetTimeout() const;
    virtual bool TimedOut() const { return false; }

    /// Set when a non-blocking fill met the end of the input.
    bool AtEnd() const { return atEnd_; }
    bool InUse() const { return inUse_; }

protected:
    /// The views: the input view is a read-only buffer over the bytes already buffered.
    virtual std::streambuf* InputView() = 0;
    virtual void ReleaseInputView() = 0;
    virtual std::streambuf* OutputView() = 0;
    virtual void ReleaseOutputView() = 0;

    /// Sets the channel's buffer once, and clears the end flag; a generic buffer is told its channel.
    void SetStreamBuf(std::streambuf* buffer);
    void SetAtEnd() { atEnd_ = true; }
    /// The input view over the unread bytes of an input buffer, filled first when fillFirst is set
    /// (an end of the input sets the end flag).
    std::streambuf* ViewOf(btkIStreamBuf* buffer, bool fillFirst);

private:
    std::streambuf* streamBuf_ = nullptr;
    bool inUse_ = false;
    bool atEnd_ = false;
    btkStreamBufView view_;
};
