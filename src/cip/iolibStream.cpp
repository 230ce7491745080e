// The typed streams of iolib: checks, state, the standard streams, the stream exception, and the
// records of the streams, events and pipes.
#include "vbase/cip/iolib.h"

#include "cip/cipTypeMap_internal.h"
#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"
#include "vbase/toolkit/btkStdStream.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace iolib {

// Moves typed values between callers and files, text buffers or the process's standard channels.
// An operation first checks that the stream is open, unmarked by earlier errors and allowed in
// that direction, then lets the serializer work on the channel's buffer, and turns the result code
// into state bits and an exception. Those bits persist, so one failed read stops later reads and
// writes; a successful Seek clears only the end-of-file bit. A concrete stream owns its channel
// and must delete it before it is marked closed. The exception copies the stream's state when it
// is built, so state has to be set before raising.
constexpr cipEnumDesc kError = {"iolib::Error",
                                {"ioStreamState", "ioInputNotAllowed", "ioOutputNotAllowed",
                                 "ioIncompatibleFormat", "ioImproperFunction", "ioUnsupportedFunction"}};
constexpr cipEnumDesc kDirection = {"iolib::Direction", {"ioBegin", "ioEnd", "ioCur"}};
constexpr cipEnumDesc kOpenMode = {"iolib::OpenMode", {"ioReadOnly", "ioWriteOnly", "ioReadWrite"}};
constexpr cipEnumDesc kEventType = {"iolib::EventType", {"ioInputPending", "ioOutputPending"}};
CIP_DEFINE_ENUM(cipGetRtti_Error, kError)
CIP_DEFINE_ENUM(cipGetRtti_Direction, kDirection)
CIP_DEFINE_ENUM(cipGetRtti_OpenMode, kOpenMode)
CIP_DEFINE_ENUM(cipGetRtti_EventType, kEventType)

constexpr cipStructDesc kStream = {"iolib::Stream",
                                   false,
                                   {},
                                   {CIP_ATTR(Stream, "Serializer", &cipRttiOf<Serializer>, 0, getSerializer),
                                    CIP_ATTR(Stream, "IsOpen", cipGetRtti_bool, 0, getIsOpen),
                                    CIP_ATTR(Stream, "CanRead", cipGetRtti_bool, 0, getCanRead),
                                    CIP_ATTR(Stream, "CanWrite", cipGetRtti_bool, 0, getCanWrite),
                                    CIP_ATTR(Stream, "IsBuffered", cipGetRtti_bool, 0, getIsBuffered),
                                    CIP_ATTR(Stream, "BufferSize", cipGetRtti_int, 0, getBufferSize),
                                    CIP_ATTR(Stream, "ITimeout", cipGetRtti_real, 1, getITimeout),
                                    CIP_ATTR(Stream, "OTimeout", cipGetRtti_real, 1, getOTimeout),
                                    CIP_ATTR(Stream, "IsEof", cipGetRtti_bool, 0, getIsEof),
                                    CIP_ATTR(Stream, "IsFail", cipGetRtti_bool, 0, getIsFail),
                                    CIP_ATTR(Stream, "IsBad", cipGetRtti_bool, 0, getIsBad),
                                    CIP_ATTR(Stream, "IsGood", cipGetRtti_bool, 0, getIsGood),
                                    CIP_ATTR(Stream, "IsTimeout", cipGetRtti_bool, 0, getIsTimeout),
                                    CIP_ATTR(Stream, "IsDataLost", cipGetRtti_bool, 0, getIsDataLost),
                                    CIP_ATTR(Stream, "WouldDataLost", cipGetRtti_bool, 0, getWouldDataLost),
                                    CIP_ATTR(Stream, "Stdin", &cipRttiOf<Stream>, 0, getStdin),
                                    CIP_ATTR(Stream, "Stdout", &cipRttiOf<Stream>, 0, getStdout),
                                    CIP_ATTR(Stream, "Stderr", &cipRttiOf<Stream>, 0, getStderr)}};
CIP_DEFINE_CLASS(Stream, kStream, xobject)

constexpr cipStructDesc kFileStream = {"iolib::FileStream",
                                       false,
                                       {&Stream::getClassRtti},
                                       {CIP_ATTR(FileStream, "Path", cipGetRtti_string, 0, getPath)}};
CIP_DEFINE_CLASS(FileStream, kFileStream, Stream)

constexpr cipStructDesc kStringStream = {"iolib::StringStream",
                                         false,
                                         {&Stream::getClassRtti},
                                         {CIP_ATTR(StringStream, "Str", cipGetRtti_string, 0, getStr)}};
CIP_DEFINE_CLASS(StringStream, kStringStream, Stream)

constexpr cipStructDesc kXStream = {"iolib::XStream",
                                    false,
                                    {},
                                    {CIP_ATTR(XStream, "Stream", &cipRttiOf<Stream>, 0, getStream),
                                     CIP_ENUM_ATTR(XStream, "Error", cipGetRtti_Error, 0, getError),
                                     CIP_ATTR(XStream, "Msg", cipGetRtti_string, 1, getMsg)}};
CIP_DEFINE_CLASS(XStream, kXStream, xthrowable)

constexpr cipStructDesc kEvent = {"iolib::Event",
                                  false,
                                  {&eventlib::Event::getClassRtti},
                                  {CIP_ATTR(Event, "Stream", &cipRttiOf<Stream>, 0, getStream),
                                   CIP_ENUM_ATTR(Event, "Type", cipGetRtti_EventType, 0, getType)}};
// IsSignaled is not repeated here, since it belongs to the eventlib::Event base named in the
// descriptor.
CIP_DEFINE_CLASS(Event, kEvent, eventlib::Event)
CIP_DEFINE_PLAIN(PipeStream, "iolib::PipeStream", &Stream::getClassRtti, Stream)
CIP_DEFINE_ROOT(Pipe, "iolib::Pipe", xobject)

Channel::~Channel() = default;

// ---- Stream ----

Stream::Stream(Serializer* serializer, Channel* channel, bool mayWrite, bool mayRead)
    : serializer_(serializer), channel_(channel), buffer_(channel ? channel->getBuffer() : nullptr),
      canRead_(mayRead), canWrite_(mayWrite) {
    // Only the base's versions are reached from here; a concrete stream applies the mode itself.
    if (serializer_ && serializer_->isBinary)
        Stream::setBinaryMode();
    else
        Stream::setTextMode();
}

// The channel is not deleted here. The concrete stream's destructor has to release it first,
// because this class only drops the flag.
Stream::~Stream() {
    isOpen_ = false;
}

// -1 means that there is no handle; StdStream overrides this with its channel's own.
intptr_t Stream::getHandle() {
    return -1;
}
void Stream::setTextMode() {}
void Stream::setBinaryMode() {}

// The three fields change together because buffer_ points into the channel: keeping it after the
// channel is deleted would leave it dangling. Callers delete the channel themselves.
void Stream::markClosed() {
    isOpen_ = false;
    channel_ = nullptr;
    buffer_ = nullptr;
}

// This must not return: getIsBuffered and others end with this call and have no return statement
// after it. State bits have to be set beforehand, as the XStream constructor reads them from the
// stream.
void Stream::fail(Error error, const char* detail) {
    xthrow(xrcunihandle<xthrowable>(static_cast<xthrowable*>(new XStream(this, error, detail))));
}

void Stream::checkOpen() {
    if (!isOpen_) fail(ioStreamState);
}

// The order decides which error the caller sees: closed, then an earlier failure, then direction,
// then timeout. Reading from Stdout while it is open and unmarked therefore reports "input
// denied". A finite timeout is refused before the buffer is touched.
void Stream::checkRead() {
    checkOpen();
    if (state_ != 0) fail(ioStreamState);
    if (!canRead_) fail(ioInputNotAllowed);
    if (iTimeout_ != kInfinite) fail(ioUnsupportedFunction, "ITimeout != INFINITE");
}

// The state is shared by both directions, so a read-write file that hit its end while reading also
// refuses writes until Seek clears that bit.
void Stream::checkWrite() {
    checkOpen();
    if (state_ != 0) fail(ioStreamState);
    if (!canWrite_) fail(ioOutputNotAllowed);
    if (oTimeout_ != kInfinite) fail(ioUnsupportedFunction, "OTimeout != INFINITE");
}

// Bits are added, never replaced, so an earlier mark survives a later one.
void Stream::apply(TryCode rc) {
    switch (rc) {
    case ioSuccess:
    case ioWouldBlock:
        return;
    case ioEndOfFile:
        state_ |= kEof;
        break;
    case ioIOError:
        state_ |= kBad;
        break;
    case ioFormatError:
        state_ |= kFail;
        break;
    case ioNotSupported:
        // Raised before a bit is set, so an unsupported operation leaves the stream usable.
        fail(ioUnsupportedFunction);
    }
    // Reached only by the cases that have just set a bit, which the exception then turns into its
    // message.
    fail(ioStreamState);
}

// The other typed reads follow this pattern: the value goes into a local, which is returned only
// if apply comes back normally; when it raises, nothing is handed out.
int32_t Stream::ReadInt() {
    checkRead();
    int32_t v = 0;
    apply(serializer_->readInt(&v, buffer_));
    return v;
}

xbool Stream::ReadBool() {
    checkRead();
    xbool v = 0;
    apply(serializer_->readBool(&v, buffer_));
    return v;
}

double Stream::ReadReal() {
    checkRead();
    double v = 0;
    apply(serializer_->readReal(&v, buffer_));
    return v;
}

// Only the Ascii serializer looks at the delimiter, and it leaves that character in the buffer.
// Reading "a,b" with "," gives "a"; a second such read meets the comma at once and raises a format
// error, so the comma has to be consumed in between. A line feed needs no such step, as leading
// white space is skipped.
xstring Stream::ReadString(const char* delimiter) {
    checkRead();
    xstring v("");
    apply(serializer_->readString(&v, buffer_, delimiter));
    return v;
}

void Stream::WriteInt(int32_t value) {
    checkWrite();
    apply(serializer_->writeInt(value, buffer_));
}

void Stream::WriteBool(xbool value) {
    checkWrite();
    apply(serializer_->writeBool(value, buffer_));
}

void Stream::WriteReal(double value) {
    checkWrite();
    apply(serializer_->writeReal(value, buffer_));
}

// Whether the text can be found again depends on the serializer: "abc" takes seven bytes in Binary
// or XDR, four for the length and three for the text, but just three in Ascii, where the caller
// must write any separator.
void Stream::WriteString(const char* text) {
    checkWrite();
    apply(serializer_->writeString(text, buffer_));
}

// There is no open check: a closed stream has a null buffer_, so a blocking flush of it does
// nothing and returns 0.
int32_t Stream::Flush(bool blocking) {
    if (!blocking) fail(ioUnsupportedFunction, "non-blocking Flush");
    if (buffer_ && buffer_->pubsync() != 0) { // the buffered bytes did not reach their channel
        state_ |= kBad;
        fail(ioStreamState);
    }
    return 0;
}

// The open check comes first so that a closed stream reports its state, not an unsupported
// function.
bool Stream::getIsBuffered() {
    checkOpen();
    fail(ioUnsupportedFunction, "getIsBuffered");
}

int32_t Stream::getBufferSize() {
    checkOpen();
    fail(ioUnsupportedFunction, "getBufferSize");
}

// These are the checks of checkRead without the timeout test.
bool Stream::getWouldDataLost() {
    checkOpen();
    if (state_ != 0) fail(ioStreamState);
    if (!canRead_) fail(ioInputNotAllowed);
    fail(ioUnsupportedFunction, "getWouldDataLost");
}

// ---- Positioning ----

namespace {
// The one position a "current" move of a buffer counts from: the read position when the stream
// reads, else the write position (a text buffer refuses a current move of both at once).
std::ios::openmode currentSide(std::ios::openmode mode) {
    return (mode & std::ios::in) ? std::ios::in : std::ios::out;
}
} // namespace

// The state is not checked on entry, which is what lets a seek recover a stream that has reached
// its end. The result is the new position counted from the beginning.
int64_t SeekStream::Seek(int64_t offset, int32_t direction) {
    checkOpen();
    std::streamoff pos = -1;
    if (direction == ioEnd) {
        pos = buffer_->pubseekoff(offset, std::ios::end, mode_);
    } else if (direction == ioCur) {
        // A current move is split into asking for the position and setting an absolute one, so
        // that both sides of a text buffer land together. From position 10, offset -4 sets 6;
        // offset -12 would give -2, so pos stays -1 and the seek fails.
        std::streamoff here = buffer_->pubseekoff(0, std::ios::cur, currentSide(mode_));
        if (here != std::streamoff(-1) && here + offset >= 0) pos = buffer_->pubseekpos(here + offset, mode_);
    } else {
        // A direction other than ioEnd and ioCur counts from the beginning.
        pos = buffer_->pubseekoff(offset, std::ios::beg, mode_);
    }
    if (pos == std::streamoff(-1)) {
        state_ |= kBad;
        fail(ioStreamState);
    }
    // kBad and kFail stay set, so checkRead and checkWrite still refuse after a seek.
    state_ &= ~kEof;
    return pos;
}

// A text stream reports its read position: one just built on "abc" gives 0, although its next
// write lands at 3.
int64_t SeekStream::Tell() {
    checkOpen();
    std::streamoff pos = buffer_->pubseekoff(0, std::ios::cur, currentSide(mode_));
    if (pos == std::streamoff(-1)) {
        state_ |= kBad;
        fail(ioStreamState);
    }
    return pos;
}

// Unlike Flush, this raises on a closed stream.
int32_t SeekStream::Sync() {
    checkOpen();
    if (buffer_->pubsync() != 0) {
        state_ |= kBad;
        fail(ioStreamState);
    }
    return 0;
}

// ---- File and text streams ----

namespace {

// Binary mode keeps line ends untranslated. Opening for output alone empties an existing file or
// creates a missing one; opening for both requires the file to exist, hence the second attempt in
// FileChannel.
std::ios::openmode fileMode(OpenMode mode) {
    switch (mode) {
    case ioReadOnly:
        return std::ios::in | std::ios::binary;
    case ioWriteOnly:
        return std::ios::out | std::ios::binary;
    default:
        return std::ios::in | std::ios::out | std::ios::binary;
    }
}

/// A file buffer; a read-write file that does not exist yet is created.
class FileChannel final : public Channel {
public:
    // Failure is not reported here; the owner has to ask isOpen.
    FileChannel(const char* path, OpenMode mode) {
        if (!file_.open(path, fileMode(mode)) && mode == ioReadWrite)
            if (file_.open(path, std::ios::out | std::ios::binary)) {
                // The creating open allows output only, so the file is closed and opened again for
                // both directions.
                file_.close();
                file_.open(path, fileMode(mode));
            }
    }
    // Closing a file buffer that is already closed has no effect, so this may follow an explicit
    // close.
    ~FileChannel() override { file_.close(); }
    std::streambuf* getBuffer() override { return &file_; }
    bool isOpen() const { return file_.is_open(); }
    /// Writes what is buffered and closes the file: false when a write or the close failed (a
    /// full file system, a failing device), so that the bytes are not all in the file.
    bool close() { return !file_.is_open() || file_.close() != nullptr; }

private:
    std::filebuf file_;
};

/// A text buffer that tells where its writes have reached.
class TextBuf final : public std::stringbuf {
public:
    // Pointer values 0, 1 and 2 are not addresses of text and must not be read, so they count as
    // empty. Starting at the end makes writes append to the given text, while reads begin at its
    // first character.
    explicit TextBuf(const char* text)
        : std::stringbuf(std::string(reinterpret_cast<uintptr_t>(text) <= 2 ? "" : text),
                         std::ios::in | std::ios::out | std::ios::ate) {}
    // The text ends at the write position, not at the buffer's end: after "abcdef" and a seek to
    // 2, this gives "ab".
    std::string written() const { return std::string(pbase(), pptr()); }
};

// Holds the buffer by its own type, because getStr needs written, which a plain stream buffer does
// not offer.
class TextChannel final : public Channel {
public:
    explicit TextChannel(const char* text) : buf_(text) {}
    std::streambuf* getBuffer() override { return &buf_; }
    TextBuf buf_;
};

/// One of the process's channels: its buffer and its handle.
class StdChannel final : public Channel {
public:
    // Exactly one of in_ and out_ is set, and getBuffer and getHandle rely on that. 0 selects
    // input, 2 passes 1 to the output stream, and other values pass 0.
    explicit StdChannel(int which) {
        if (which == 0)
            in_ = std::make_unique<btkStdInStream>();
        else
            out_ = std::make_unique<btkStdOutStream>(which == 2 ? 1 : 0);
    }
    // Pending output reaches the handle before the channel goes.
    ~StdChannel() override {
        // out_ still exists here, since members are destroyed after the destructor's body. The
        // result of the sync is dropped.
        if (out_) out_->GetBuffer()->pubsync();
    }
    std::streambuf* getBuffer() override {
        return in_ ? static_cast<std::streambuf*>(in_->GetBuffer()) : out_->GetBuffer();
    }
    intptr_t getHandle() override { return in_ ? in_->GetIHandle() : out_->GetOHandle(); }

private:
    std::unique_ptr<btkStdInStream> in_;
    std::unique_ptr<btkStdOutStream> out_;
};

bool canWriteMode(OpenMode m) {
    return m == ioWriteOnly || m == ioReadWrite;
}
bool canReadMode(OpenMode m) {
    return m != ioWriteOnly;
}

} // namespace

// A file that cannot be opened raises nothing here: the constructor completes with a closed
// stream, and the first checked operation then reports "stream not open".
FileStream::FileStream(Serializer* serializer, const char* path, OpenMode mode)
    : SeekStream(serializer, new FileChannel(path, mode), canWriteMode(mode), canReadMode(mode),
                 std::ios::in | std::ios::out),
      path_(path) {
    if (!static_cast<FileChannel*>(channel_)->isOpen()) Close(); // a file that cannot be opened is closed
}

FileStream::~FileStream() {
    // Closes without raising: a destructor has no caller left to tell of a failed last write;
    // callers that must know close (or flush) first.
    if (!channel_) return;
    static_cast<FileChannel*>(channel_)->close();
    delete channel_;
    markClosed();
}

// A repeated call does nothing, because channel_ is null after the first, even when that one
// raised. A file that never opened counts as written, so the constructor can call this without an
// exception.
void FileStream::Close() {
    if (!channel_) return;
    const bool written = static_cast<FileChannel*>(channel_)->close();
    // From here until markClosed, channel_ and buffer_ point to a deleted object, so nothing in
    // between may use them.
    delete channel_;
    if (written) {
        markClosed();
        return;
    }
    // The file is closed either way; the exception is taken while the stream still counts as
    // open, so that it reports the I/O error.
    state_ |= kBad;
    auto* error = new XStream(this, ioStreamState, "");
    markClosed();
    xthrow(xrcunihandle<xthrowable>(static_cast<xthrowable*>(error)));
}

StringStream::StringStream(Serializer* serializer, const char* text)
    : SeekStream(serializer, new TextChannel(text), true, true, std::ios::in | std::ios::out) {}

StringStream::~StringStream() {
    if (isOpen_) Close();
}

// Deleting a null channel is harmless, so a second call has no effect.
void StringStream::Close() {
    delete channel_;
    markClosed();
}

// The write check applies although nothing is written: after a read has hit the end, this raises
// until a Seek clears the mark. The text passes as a C string, so a zero byte ends it early.
xstring StringStream::getStr() {
    checkWrite();
    return xstring(static_cast<TextChannel*>(channel_)->buf_.written().c_str());
}

// The serializer is the shared Ascii one and is only borrowed: after Serializer::DeleteSingletons
// this stream must not read or write.
StdStream::StdStream(int which)
    : Stream(Serializer::Ascii(), new StdChannel(which), which != 0, which == 0) {}

StdStream::~StdStream() {
    if (isOpen_) Close();
}

void StdStream::Close() {
    delete channel_; // flushes pending output
    markClosed();
}

intptr_t StdStream::getHandle() {
    return channel_ ? channel_->getHandle() : -1;
}

namespace {
// The slots are indexed 0 for input, 1 for output and 2 for errors, and stay null until first
// asked for.
Stream* gStd[3] = {nullptr, nullptr, nullptr};

// A closed stream keeps its slot, so later calls return that same closed stream until
// DeleteStdStreams empties it.
Stream* stdStream(int which) {
    if (!gStd[which]) gStd[which] = new StdStream(which);
    return gStd[which];
}
} // namespace

Stream* Stream::Stdin() {
    return stdStream(0);
}
Stream* Stream::Stdout() {
    return stdStream(1);
}
Stream* Stream::Stderr() {
    return stdStream(2);
}

// Deleting an open stream closes it, which flushes pending output. Pointers handed out earlier
// become invalid, and the next request builds a new stream.
void Stream::DeleteStdStreams() {
    for (Stream*& s : gStd) {
        delete s;
        s = nullptr;
    }
}

// ---- XStream ----

XStream::XStream(Stream* stream, Error error, const char* detail)
    : stream_(stream), error_(error), detail_(detail ? detail : ""), wasOpen_(stream && stream->getIsOpen()),
      state_(stream ? stream->getState() : 0) {}

namespace {

// The first state bit set, in the order the message reports them.
const char* stateText(bool open, int32_t state) {
    // Being closed outranks the state bits, which is why FileStream::Close builds its exception
    // before markClosed.
    if (!open) return "stream not open";
    static const struct {
        int32_t bit;
        const char* text;
    } kBits[] = {{Stream::kEof, "EOF reached"},
                 {Stream::kBad, "I/O error"},
                 {Stream::kFail, "conversion error"},
                 {Stream::kTimeout, "timeout expired"},
                 {Stream::kDataLost, "data lost"}};
    // The table's order decides when several bits are set: kEof with kFail gives "EOF reached".
    for (const auto& b : kBits)
        if (state & b.bit) return b.text;
    return "unknown error";
}

// Indexed by the Error value, so the order must follow that enumeration. The first entry is null
// because ioStreamState takes its text from stateText.
const char* const kErrorTexts[] = {
    nullptr,
    "input denied",
    "output denied",
    "incompatible format",
    "function \"%s\" can not be called in the current context",
    "function \"%s\" not supported",
};

} // namespace

// The range test on error_ keeps the lookup off the null entry and inside the table; other values
// keep "unknown error". For getBufferSize on an open stream the result is: Stream Error (iolib):
// function "getBufferSize" not supported.
xstring XStream::getMsg() const {
    std::string msg = "Stream Error (iolib): ";
    const char* text = "unknown error";
    if (error_ == ioStreamState)
        text = stateText(wasOpen_, state_);
    else if (error_ > 0 && error_ <= ioUnsupportedFunction)
        text = kErrorTexts[error_];
    // The scan runs over the pattern only, so a percent sign inside the detail is copied as it
    // stands.
    for (const char* p = text; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            msg += detail_.isNil() ? "" : detail_.CastToCString();
            ++p;
        } else {
            msg += *p;
        }
    }
    // The limit includes the 22 characters of the prefix, which leaves 477 for the text and its
    // detail.
    if (msg.size() > 499) msg.resize(499); // the message keeps its historic limit
    return xstring(msg.c_str());
}

} // namespace iolib
