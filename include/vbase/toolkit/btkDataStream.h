/// \file
/// Typed data streams: bytes, 32-bit integers, doubles, strings and raw blocks read from a source
/// stream buffer and written to a sink through a codec (btkDataCodec.h).
///
/// The stream itself knows nothing of the bytes: the codec chooses the encoding, the stream buffers
/// move the bytes, and the stream keeps state bits that say whether the operations succeeded (1 end
/// of file, 2 fail, 4 bad). Once a bit is set every later operation does nothing (reads leave their
/// destination as it was) until the stream is attached again with a codec.
///
/// `btkDataStream` reads and writes over one buffer; `btkTimedDataStream` sits on a channel
/// (btkStreamBuf.h) and adds waits, a non-blocking peek and time-outs.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkDataCodec.h"
#include "vbase/toolkit/btkEvent.h"
#include "vbase/toolkit/btkObject.h"

#include <cstdint>
#include <streambuf>

class btkStreamChannel;

/// The state of every data stream: its codec, whether it is open, and the state bits.
class VB_API btkDataStreamBase : public btkObject {
public:
    enum StateBits : uint32_t { kEof = 1, kFail = 2, kBad = 4 };

    ~btkDataStreamBase() override;

    /// When open: closes through `DoClose` and answers its result; true when already closed.
    bool Close();
    /// ORs the bits into the state and answers them.
    virtual uint32_t SetState(uint32_t bits);

    btkDataCodec* GetCodec() const { return codec_; }
    bool IsOpen() const { return open_; }
    uint32_t GetState() const { return state_; }
    /// Good: open with no state bit set.
    explicit operator bool() const { return open_ && state_ == 0; }
    bool operator!() const { return !open_ || state_ != 0; }

protected:
    btkDataStreamBase() = default;
    /// Closes what the concrete stream holds.
    virtual bool DoClose() = 0;
    /// Told the codec after the stream was opened; nothing here.
    virtual void OnCodec(btkDataCodec*) {}

    /// Takes the codec: the stream is open and its state cleared.
    void Open(btkDataCodec* codec);
    /// Sets the state bit of a codec result: short read -> end of file, short write -> bad, not a
    /// value -> fail; success and anything else change nothing.
    void Apply(int result);
    /// Whether an operation may run: a codec, no state bit.
    bool Ready() const { return codec_ && state_ == 0; }

private:
    btkDataCodec* codec_ = nullptr; // a process-wide codec, not owned
    bool open_ = false;
    uint32_t state_ = 0;
};

/// The input half: reads from the source buffer.
class VB_API btkIDataStream : public virtual btkDataStreamBase {
public:
    /// Up to n raw bytes: the count; 0 when n is 0 or the state is not good. A count of 0 from the
    /// source sets end of file.
    uint32_t ReadBytes(void* buffer, uint32_t n);
    btkIDataStream& operator>>(uint8_t& value);
    btkIDataStream& operator>>(int32_t& value);
    btkIDataStream& operator>>(double& value);
    /// A string (the text codec reads one word).
    btkIDataStream& operator>>(btkString& value);

    std::streambuf* GetSource() const { return source_; }

protected:
    std::streambuf* source_ = nullptr; // not owned
};

class btkODataStream;
/// A manipulator: `btkFlush` or `btkEndl`.
typedef btkODataStream& (*btkODataManip)(btkODataStream&);

/// The output half: writes to the sink buffer.
class VB_API btkODataStream : public virtual btkDataStreamBase {
public:
    /// The n raw bytes, when the state is good and n is not 0.
    btkODataStream& WriteBytes(const void* buffer, uint32_t n);
    btkODataStream& operator<<(uint8_t value);
    btkODataStream& operator<<(int32_t value);
    btkODataStream& operator<<(double value);
    btkODataStream& operator<<(const char* text);
    btkODataStream& operator<<(const btkString& text);
    /// A plain char would silently become an integer: write it as uint8_t.
    btkODataStream& operator<<(char) = delete;
    /// Applies the manipulator when the state is good.
    btkODataStream& operator<<(btkODataManip manip);
    /// Synchronises the sink.
    void Flush();

    std::streambuf* GetSink() const { return sink_; }

protected:
    std::streambuf* sink_ = nullptr; // not owned
};

/// Synchronises the sink.
VB_API btkODataStream& btkFlush(btkODataStream& s);
/// Writes the byte 10 and, when that succeeded, synchronises the sink.
VB_API btkODataStream& btkEndl(btkODataStream& s);

/// A stream that reads and writes over one buffer. Concrete streams supply `DoClose` and close
/// themselves in their destructors.
class VB_API btkDataStream : public btkIDataStream, public btkODataStream {
public:
    /// Source and sink become the buffer; a codec given opens the stream and clears its state (a
    /// null codec changes only the buffers).
    void Attach(std::streambuf* buffer, btkDataCodec* codec);
};

class btkTimedDataStream;

/// The event a timed stream waits on: the input wait source of the stream's input channel while
/// the stream is open, taken anew whenever the channel changed.
class VB_API btkDataStreamEvent : public btkEvent {
public:
    explicit btkDataStreamEvent(btkTimedDataStream* stream) : stream_(stream) {}
    void Prepare() override;
    bool Confirm() override { return true; }

private:
    btkTimedDataStream* stream_;
    btkStreamChannel* channel_ = nullptr; // the channel whose source is held
};

/// A data stream over a channel, with waits, a non-blocking peek and the channel's time-out.
class VB_API btkTimedDataStream : public btkDataStream {
public:
    /// Results of `Poll`.
    enum PollResult : int { kPollByte = 0, kPollNothingYet = 1, kPollEnd = 2, kPollNoView = 5 };

    ~btkTimedDataStream() override;

    /// As `btkDataStream::Attach` with the channel's buffer; the channel becomes the input and the
    /// output channel.
    void Attach(btkStreamChannel* channel, btkDataCodec* codec);
    /// Waits until input is ready or the time-out passed (infinite: no limit). True when ready.
    bool WaitReadable(const btkTimeVal& timeout);
    /// Peeks at one byte among those already buffered, without blocking and without consuming it or
    /// touching the state: a `PollResult`.
    int Poll(uint8_t& value);
    /// The input channel's timed-out flag.
    bool TimedOut() const;
    /// An end of file met after the channel timed out is reported as bad.
    uint32_t SetState(uint32_t bits) override;

    btkStreamChannel* GetInputChannel() const { return inChannel_; }
    btkStreamChannel* GetOutputChannel() const { return outChannel_; }

protected:
    btkStreamChannel* inChannel_ = nullptr;  // not owned
    btkStreamChannel* outChannel_ = nullptr; // not owned

private:
    btkDataStreamEvent* event_ = nullptr;
};
