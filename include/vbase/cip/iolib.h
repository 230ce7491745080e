/// \file
/// The input and output library: serializers that encode single values on a standard stream
/// buffer, the typed streams over them with their exception, and the records of the library's
/// events and pipes.
///
/// Three process-wide serializers exist: `Ascii` writes values as text, `Binary` as fixed-width
/// bytes (little-endian, the byte order of every host the library runs on) and `XDR` as fixed-width
/// bytes, most significant first. Serializers raise nothing: every operation answers a `TryCode`,
/// and a failed read leaves its destination unchanged (except the Ascii number reads, which store
/// what they parsed before reaching the end of input). A serializer keeps no state and checks no
/// permission.
///
/// A `Stream` holds a stream buffer (taken from its channel), a serializer, open and permission
/// flags, two timeouts and a sticky state word. Every typed read or write checks the stream first,
/// hands the value to the serializer and turns every failure into an `XStream` raised with `xthrow`.
/// `SeekStream` adds positioning; `FileStream` (a file), `StringStream` (an in-memory text) and
/// `StdStream` (the process's standard channels, as the singletons `Stdin`, `Stdout`, `Stderr`) are
/// the concrete streams; `PipeStream` and `Pipe` are made by other modules.
///
/// The serializers, the stream classes and `XStream` are not reference counted: `xthrow` marks an
/// `XStream` -1 and the catcher's release leaves it, so a catcher that is done with it deletes it
/// with `xfree`.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/eventlib.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>
#include <ios>
#include <streambuf>

class xrttienum;

namespace iolib {

/// Result codes of serializer operations.
enum TryCode : int32_t {
    ioSuccess = 0,
    ioWouldBlock = 1,
    ioEndOfFile = 2,
    ioIOError = 3,
    ioFormatError = 4,
    ioNotSupported = 5,
};

/// Errors of stream operations.
enum Error : int32_t {
    ioStreamState = 0,
    ioInputNotAllowed = 1,
    ioOutputNotAllowed = 2,
    ioIncompatibleFormat = 3,
    ioImproperFunction = 4,
    ioUnsupportedFunction = 5,
};

/// Where a `Seek` counts from.
enum Direction : int32_t { ioBegin = 0, ioEnd = 1, ioCur = 2 };

/// How a file stream is opened.
enum OpenMode : int32_t { ioReadOnly = 0, ioWriteOnly = 1, ioReadWrite = 2 };

/// The kinds of stream events.
enum EventType : int32_t { ioInputPending = 0, ioOutputPending = 1 };

/// The enumeration records "iolib::TryCode", "iolib::Error", "iolib::Direction", "iolib::OpenMode"
/// and "iolib::EventType", made on the first call.
VB_API xrttienum* cipGetRtti_TryCode();
VB_API xrttienum* cipGetRtti_Error();
VB_API xrttienum* cipGetRtti_Direction();
VB_API xrttienum* cipGetRtti_OpenMode();
VB_API xrttienum* cipGetRtti_EventType();

/// Encodes and decodes single values on a stream buffer (not reference counted).
class VB_API Serializer : public virtual xobject {
    CIP_DECLARE_CLASS(Serializer);

public:
    /// The text serializer, made on the first call.
    static Serializer* Ascii();
    /// The host-order binary serializer, made on the first call.
    static Serializer* Binary();
    /// The network-order serializer, made on the first call.
    static Serializer* XDR();
    /// Deletes the serializers made so far (Ascii, Binary, XDR); a later call makes them anew.
    static void DeleteSingletons();

    /// The number of bytes read into `place` (at most n).
    virtual int32_t readBytes(void* place, int32_t n, std::streambuf* buffer) = 0;
    /// 0, or 3 when fewer than n bytes were written.
    virtual int32_t writeBytes(const void* bytes, int32_t n, std::streambuf* buffer) = 0;
    virtual TryCode readChar(char* place, std::streambuf* buffer) = 0;
    virtual TryCode writeChar(char value, std::streambuf* buffer) = 0;
    virtual int32_t sizeChar(char value) = 0;
    virtual TryCode readInt(int32_t* place, std::streambuf* buffer) = 0;
    virtual TryCode writeInt(int32_t value, std::streambuf* buffer) = 0;
    virtual int32_t sizeInt(int32_t value) = 0;
    virtual TryCode readBool(xbool* place, std::streambuf* buffer) = 0;
    virtual TryCode writeBool(xbool value, std::streambuf* buffer) = 0;
    virtual int32_t sizeBool(xbool value) = 0;
    virtual TryCode readReal(double* place, std::streambuf* buffer) = 0;
    virtual TryCode writeReal(double value, std::streambuf* buffer) = 0;
    virtual int32_t sizeReal(double value) = 0;
    /// Reads a string; the delimiter text matters only to Ascii.
    virtual TryCode readString(xstring* place, std::streambuf* buffer, const char* delimiter) = 0;
    virtual TryCode writeString(const char* text, std::streambuf* buffer) = 0;
    virtual int32_t sizeString(const char* text) = 0;

    /// The serializer's attributes: every serializer answers the same three objects.
    Serializer* getAscii() const { return Ascii(); }
    Serializer* getBinary() const { return Binary(); }
    Serializer* getXDR() const { return XDR(); }

    /// False for Ascii, true for the binary formats.
    bool isBinary = false;

protected:
    Serializer() = default;
};

/// What the network-order serializer (the one `Serializer::XDR` answers) adds to a serializer.
class VB_API XdrSerializer : public Serializer {
public:
    /// Whether the host keeps the most significant byte first (htons(1998) equals 1998): a real's
    /// host bytes are written reversed unless it does.
    const bool hostIsBigEndian;

protected:
    XdrSerializer();
};

/// The object that owns a stream's buffer (a standard channel, a file, a text buffer).
class VB_API Channel {
public:
    virtual ~Channel();
    /// The buffer through which all of the stream's input and output goes.
    virtual std::streambuf* getBuffer() = 0;
    /// The operating-system handle, -1 without one.
    virtual intptr_t getHandle() { return -1; }
};

/// A stream of typed values over a stream buffer (not reference counted).
class VB_API Stream : public virtual xobject {
    CIP_DECLARE_CLASS(Stream);

public:
    /// State bits.
    enum : int32_t { kEof = 1, kFail = 2, kBad = 4, kTimeout = 8, kDataLost = 16 };
    /// The timeout value that means no timeout (the real nil).
    static constexpr double kInfinite = kXrealNil;

    /// Open, with both timeouts infinite and a clean state; the buffer comes from the channel.
    Stream(Serializer* serializer, Channel* channel, bool mayWrite, bool mayRead);
    /// Only clears the state: a concrete stream closes itself in its own destructor.
    ~Stream() override;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// The standard streams, made on the first call.
    static Stream* Stdin();
    static Stream* Stdout();
    static Stream* Stderr();
    /// Deletes the standard streams made so far (Stdin, Stdout, Stderr); a later call makes them anew.
    static void DeleteStdStreams();

    virtual void Close() = 0;
    /// The channel's handle; -1 here.
    virtual intptr_t getHandle();
    virtual void setTextMode();
    virtual void setBinaryMode();

    int32_t ReadInt();
    xbool ReadBool();
    double ReadReal();
    /// Reads a string up to the delimiter's first byte (Ascii; a line feed by default).
    xstring ReadString(const char* delimiter);
    void WriteInt(int32_t value);
    void WriteBool(xbool value);
    void WriteReal(double value);
    void WriteString(const char* text);
    /// Flushes the buffer and answers 0; a non-blocking flush is refused, and a flush whose bytes do
    /// not reach the channel sets `IsBad` and raises.
    int32_t Flush(bool blocking);

    /// Refused on every stream here (ioUnsupportedFunction).
    bool getIsBuffered();
    int32_t getBufferSize();
    bool getWouldDataLost();

    Serializer* getSerializer() const { return serializer_; }
    bool getIsOpen() const { return isOpen_; }
    bool getCanRead() const { return canRead_; }
    bool getCanWrite() const { return canWrite_; }
    double getITimeout() const { return iTimeout_; }
    double getOTimeout() const { return oTimeout_; }
    void setITimeout(double seconds) { iTimeout_ = seconds; }
    void setOTimeout(double seconds) { oTimeout_ = seconds; }
    int32_t getState() const { return state_; }
    /// The state bits as masked bytes (a set bit gives its own value).
    xbool getIsEof() const { return static_cast<xbool>(state_ & kEof); }
    xbool getIsFail() const { return static_cast<xbool>(state_ & kFail); }
    xbool getIsBad() const { return static_cast<xbool>(state_ & kBad); }
    xbool getIsTimeout() const { return static_cast<xbool>(state_ & kTimeout); }
    xbool getIsDataLost() const { return static_cast<xbool>(state_ & kDataLost); }
    bool getIsGood() const { return state_ == 0; }
    Stream* getStdin() const { return Stdin(); }
    Stream* getStdout() const { return Stdout(); }
    Stream* getStderr() const { return Stderr(); }

protected:
    /// Raises the stream's XStream.
    [[noreturn]] void fail(Error error, const char* detail = "");
    /// The checks before a typed read or write (open, state, permission, timeout).
    void checkRead();
    void checkWrite();
    void checkOpen();
    /// Maps a serializer result: failures set their state bit and raise.
    void apply(TryCode rc);
    /// Forgets the channel and buffer and marks the stream closed.
    void markClosed();

    Serializer* serializer_;
    Channel* channel_;
    std::streambuf* buffer_;
    bool isOpen_ = true;
    bool canRead_;
    bool canWrite_;
    double iTimeout_ = kInfinite;
    double oTimeout_ = kInfinite;
    int32_t state_ = 0;
};

/// A stream that can be positioned.
class VB_API SeekStream : public Stream {
public:
    SeekStream(Serializer* serializer, Channel* channel, bool mayWrite, bool mayRead, std::ios::openmode mode)
        : Stream(serializer, channel, mayWrite, mayRead), mode_(mode) {}
    /// Moves the position: ioBegin from the start, ioEnd from the end, ioCur from the current
    /// position (any other value from the start); clears the end-of-input bit; answers the new offset.
    int64_t Seek(int64_t offset, int32_t direction);
    /// The current offset.
    int64_t Tell();
    /// Flushes the buffer and answers 0; a failed flush sets `IsBad` and raises.
    int32_t Sync();

private:
    std::ios::openmode mode_;
};

/// A stream over a file, opened for reading, writing or both (the file is created when written).
class VB_API FileStream : public SeekStream {
    CIP_DECLARE_CLASS(FileStream);

public:
    FileStream(Serializer* serializer, const char* path, OpenMode mode);
    ~FileStream() override;
    /// Flushes and closes the file. When the buffered bytes cannot be written or the close fails,
    /// the file is closed all the same and the I/O error is raised. The destructor closes without
    /// raising.
    void Close() override;
    xstring getPath() const { return path_; }

private:
    xstring path_;
};

/// A stream over an in-memory text, readable and writable.
class VB_API StringStream : public SeekStream {
    CIP_DECLARE_CLASS(StringStream);

public:
    /// Starts with the text (none by default); writes go after what was written so far.
    explicit StringStream(Serializer* serializer, const char* text = nullptr);
    ~StringStream() override;
    void Close() override;
    /// The text written so far (from the start to the write position).
    xstring getStr();
};

/// A stream over one of the process's standard channels, which it owns.
class VB_API StdStream : public Stream {
public:
    /// which: 0 standard input, 1 standard output, 2 standard error.
    explicit StdStream(int which);
    ~StdStream() override;
    /// Flushes and deletes the channel; the stream is closed afterwards.
    void Close() override;
    intptr_t getHandle() override;
};

/// The exception of every failed stream operation (not reference counted).
class VB_API XStream : public virtual xthrowable {
    CIP_DECLARE_CLASS(XStream);

public:
    /// Takes a snapshot of the stream's open flag and state, so that the message can be built after
    /// the stream is gone.
    XStream(Stream* stream, Error error, const char* detail);

    /// The stream that failed (not attached; it may be gone by the time the exception is read).
    Stream* getStream() const { return stream_; }
    Error getError() const { return error_; }
    /// The detail text (often the name of the refused function).
    xstring getDetail() const { return detail_; }
    /// "Stream Error (iolib): " and the error's text (at most 499 characters).
    xstring getMsg() const;

private:
    Stream* stream_;
    Error error_;
    xstring detail_;
    bool wasOpen_;
    int32_t state_;
};

/// An input or output event of a stream.
class VB_API Event : public eventlib::Event {
    CIP_DECLARE_CLASS(Event);

public:
    Event(Stream* stream, EventType type) : stream_(stream), type_(type) {}
    Stream* getStream() const { return stream_; }
    EventType getType() const { return type_; }

private:
    Stream* stream_;
    EventType type_;
};

/// A stream over a pipe (made by other modules).
class VB_API PipeStream : public Stream {
    CIP_DECLARE_CLASS(PipeStream);
};

/// A pipe (made by other modules).
class VB_API Pipe : public virtual xobject {
    CIP_DECLARE_CLASS(Pipe);
};

} // namespace iolib
