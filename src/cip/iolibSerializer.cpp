// The three serializers of iolib: Ascii (text), Binary (little-endian bytes) and XDR (big-endian).
#include "vbase/cip/iolib.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/toolkit/btkTextCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <istream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>

namespace iolib {

constexpr cipEnumDesc kTryCode = {
    "iolib::TryCode",
    {"ioSuccess", "ioWouldBlock", "ioEndOfFile", "ioIOError", "ioFormatError", "ioNotSupported"}};
CIP_DEFINE_ENUM(cipGetRtti_TryCode, kTryCode)

constexpr cipStructDesc kSerializer = {"iolib::Serializer",
                                       false,
                                       {},
                                       {CIP_ATTR(Serializer, "Ascii", &cipRttiOf<Serializer>, 0, getAscii),
                                        CIP_ATTR(Serializer, "Binary", &cipRttiOf<Serializer>, 0, getBinary),
                                        CIP_ATTR(Serializer, "XDR", &cipRttiOf<Serializer>, 0, getXDR)}};
CIP_DEFINE_CLASS(Serializer, kSerializer, xobject)

// Whether htons(1998) is 1998: the host keeps the most significant byte first.
XdrSerializer::XdrSerializer() : hostIsBigEndian(std::endian::native == std::endian::big) {}

namespace {

// The length of a text as stored: null, the string markers and "" give 0.
int64_t textLength(const char* text) {
    if (reinterpret_cast<uintptr_t>(text) <= 2) return 0;
    return static_cast<int64_t>(std::strlen(text));
}

// A string larger than an int32 length cannot be encoded.
constexpr int64_t kMaxLength = std::numeric_limits<int32_t>::max();

// Room grown per step while reading a length-prefixed string, so that a peer's length alone never
// makes the reader allocate more than the bytes that actually arrive.
constexpr int64_t kReadChunk = 64 * 1024;

/// The common layer: raw bytes, one-byte chars and the length-prefixed strings of the binary formats,
/// over the serializer class the concrete serializer presents (Serializer, or XdrSerializer).
template <class Base> class CommonLayer : public Base {
public:
    CommonLayer() { this->isBinary = true; }

    int32_t readBytes(void* place, int32_t n, std::streambuf* buffer) override {
        if (n <= 0 || !buffer) return 0;
        return static_cast<int32_t>(buffer->sgetn(static_cast<char*>(place), n));
    }
    int32_t writeBytes(const void* bytes, int32_t n, std::streambuf* buffer) override {
        if (n <= 0) return ioSuccess;
        if (!buffer) return ioIOError;
        return buffer->sputn(static_cast<const char*>(bytes), n) == n ? ioSuccess : ioIOError;
    }
    TryCode readChar(char* place, std::streambuf* buffer) override {
        char c;
        if (readBytes(&c, 1, buffer) != 1) return ioEndOfFile;
        *place = c;
        return ioSuccess;
    }
    TryCode writeChar(char value, std::streambuf* buffer) override {
        return static_cast<TryCode>(writeBytes(&value, 1, buffer));
    }
    int32_t sizeChar(char) override { return 1; }

    TryCode readString(xstring* place, std::streambuf* buffer, const char*) override {
        int32_t length = 0;
        TryCode rc = this->readInt(&length, buffer);
        if (rc != ioSuccess) return rc;
        if (length < 0) return ioEndOfFile;
        std::string text;
        int64_t got = 0;
        while (got < length) {
            int64_t step = std::min<int64_t>(kReadChunk, length - got);
            text.resize(static_cast<size_t>(got + step));
            int32_t n = this->readBytes(text.data() + got, static_cast<int32_t>(step), buffer);
            got += n;
            if (n < step) return ioEndOfFile; // destination unchanged
        }
        *place = text.c_str(); // a zero byte inside ends the string early
        return ioSuccess;
    }
    TryCode writeString(const char* text, std::streambuf* buffer) override {
        int64_t length = textLength(text);
        if (length > kMaxLength) return ioIOError;
        TryCode rc = this->writeInt(static_cast<int32_t>(length), buffer);
        if (rc != ioSuccess || length == 0) return rc;
        return static_cast<TryCode>(this->writeBytes(text, static_cast<int32_t>(length), buffer));
    }
    int32_t sizeString(const char* text) override {
        int64_t length = std::min(textLength(text), kMaxLength);
        return this->sizeInt(static_cast<int32_t>(length)) + static_cast<int32_t>(length);
    }

protected:
    // Reads n bytes of a fixed-width value; a short read is the end of input.
    bool readFixed(unsigned char* bytes, int32_t n, std::streambuf* buffer) {
        return this->readBytes(bytes, n, buffer) == n;
    }
    TryCode writeFixed(const unsigned char* bytes, int32_t n, std::streambuf* buffer) {
        return static_cast<TryCode>(this->writeBytes(bytes, n, buffer));
    }
};

// Fixed-width integers and doubles in one byte order, written and read byte by byte so that the
// encoding never depends on the host: most significant byte first when BigEndian, else least.
template <bool BigEndian, class Base> class FixedOrderLayer : public CommonLayer<Base> {
public:
    TryCode readInt(int32_t* place, std::streambuf* buffer) override {
        uint32_t v;
        if (!readWord(&v, buffer)) return ioEndOfFile;
        *place = static_cast<int32_t>(v);
        return ioSuccess;
    }
    TryCode writeInt(int32_t value, std::streambuf* buffer) override {
        return writeWord(static_cast<uint32_t>(value), buffer);
    }
    int32_t sizeInt(int32_t) override { return 4; }
    TryCode readReal(double* place, std::streambuf* buffer) override {
        uint64_t v;
        if (!readWord(&v, buffer)) return ioEndOfFile;
        *place = std::bit_cast<double>(v);
        return ioSuccess;
    }
    TryCode writeReal(double value, std::streambuf* buffer) override {
        return writeWord(std::bit_cast<uint64_t>(value), buffer);
    }
    int32_t sizeReal(double) override { return 8; }

private:
    static size_t shiftOf(size_t i, size_t n) { return 8 * (BigEndian ? n - 1 - i : i); }
    template <class U> bool readWord(U* v, std::streambuf* buffer) {
        unsigned char b[sizeof(U)];
        if (!this->readFixed(b, sizeof(U), buffer)) return false;
        *v = 0;
        for (size_t i = 0; i < sizeof(U); ++i)
            *v |= static_cast<U>(b[i]) << shiftOf(i, sizeof(U));
        return true;
    }
    template <class U> TryCode writeWord(U v, std::streambuf* buffer) {
        unsigned char b[sizeof(U)];
        for (size_t i = 0; i < sizeof(U); ++i)
            b[i] = static_cast<unsigned char>(v >> shiftOf(i, sizeof(U)));
        return this->writeFixed(b, sizeof(U), buffer);
    }
};

/// Fixed-width values in the byte order of the hosts the library runs on: least significant first;
/// a bool is its one byte.
class BinarySerializer final : public FixedOrderLayer<false, Serializer> {
public:
    TryCode readBool(xbool* place, std::streambuf* buffer) override {
        unsigned char b;
        if (!readFixed(&b, 1, buffer)) return ioEndOfFile;
        *place = b;
        return ioSuccess;
    }
    TryCode writeBool(xbool value, std::streambuf* buffer) override { return writeFixed(&value, 1, buffer); }
    int32_t sizeBool(xbool) override { return 1; }
};

/// Network byte order: 4-byte ints and bools, 8-byte IEEE doubles, most significant byte first.
class XdrImpl final : public FixedOrderLayer<true, XdrSerializer> {
public:
    // A real is the double's host bytes, reversed unless the host stores the most significant first.
    TryCode readReal(double* place, std::streambuf* buffer) override {
        unsigned char b[sizeof(double)];
        if (!readFixed(b, sizeof b, buffer)) return ioEndOfFile;
        if (!hostIsBigEndian) std::reverse(std::begin(b), std::end(b));
        std::memcpy(place, b, sizeof b);
        return ioSuccess;
    }
    TryCode writeReal(double value, std::streambuf* buffer) override {
        unsigned char b[sizeof(double)];
        std::memcpy(b, &value, sizeof b);
        if (!hostIsBigEndian) std::reverse(std::begin(b), std::end(b));
        return writeFixed(b, sizeof b, buffer);
    }
    // A bool is the xbool byte as a 32-bit value; reading keeps the least significant byte.
    TryCode readBool(xbool* place, std::streambuf* buffer) override {
        int32_t v = 0;
        TryCode rc = readInt(&v, buffer);
        if (rc == ioSuccess) *place = static_cast<xbool>(static_cast<uint32_t>(v) & 0xFFu);
        return rc;
    }
    TryCode writeBool(xbool value, std::streambuf* buffer) override { return writeInt(value, buffer); }
    int32_t sizeBool(xbool) override { return 4; }
};

// The result of one formatted operation from its stream's state.
TryCode fromState(const std::ios& s) {
    std::ios::iostate st = s.rdstate();
    if (st & std::ios::eofbit) return ioEndOfFile;
    if (st & std::ios::failbit) return ioFormatError;
    if (st & std::ios::badbit) return ioIOError;
    return ioSuccess;
}

// The delimiter of an Ascii string read: the first byte of the text, a line feed by default.
char delimiterOf(const char* text) {
    if (reinterpret_cast<uintptr_t>(text) <= 2 || *text == '\0') return '\n';
    return *text;
}

/// Values as text: each operation builds a fresh formatted stream with default settings on the
/// buffer, so no formatting state carries from one value to the next.
class AsciiSerializer final : public CommonLayer<Serializer> {
public:
    AsciiSerializer() { isBinary = false; }

    TryCode readChar(char* place, std::streambuf* buffer) override {
        std::istream in(buffer);
        char c;
        in >> c;
        if (!in.fail()) *place = c;
        return fromState(in);
    }
    TryCode writeChar(char value, std::streambuf* buffer) override {
        std::ostream out(buffer);
        out << value;
        return fromState(out);
    }
    TryCode readInt(int32_t* place, std::streambuf* buffer) override { return readNumber(place, buffer); }
    TryCode writeInt(int32_t value, std::streambuf* buffer) override { return writeNumber(value, buffer); }
    int32_t sizeInt(int32_t value) override { return btkTextCodec().IntSize(value); }
    TryCode readBool(xbool* place, std::streambuf* buffer) override {
        char c = 0;
        TryCode rc = readChar(&c, buffer);
        if (rc != ioSuccess && rc != ioEndOfFile) return rc;
        if (rc == ioEndOfFile && c == 0) return ioEndOfFile;
        if (c != 'T' && c != 'F') return ioFormatError;
        *place = c == 'T' ? 1 : 0;
        return rc;
    }
    TryCode writeBool(xbool value, std::streambuf* buffer) override {
        return writeChar(value != 0 ? 'T' : 'F', buffer);
    }
    int32_t sizeBool(xbool) override { return 1; }
    TryCode readReal(double* place, std::streambuf* buffer) override { return readNumber(place, buffer); }
    TryCode writeReal(double value, std::streambuf* buffer) override { return writeNumber(value, buffer); }
    int32_t sizeReal(double value) override { return btkTextCodec().RealSize(value); }

    // Skips white space, then takes the characters up to the delimiter, which stays in the buffer.
    TryCode readString(xstring* place, std::streambuf* buffer, const char* delimiter) override {
        std::istream in(buffer);
        in >> std::ws;
        if (in.eof() || in.peek() == std::char_traits<char>::eof()) return ioEndOfFile;
        const int delim = static_cast<unsigned char>(delimiterOf(delimiter));
        std::string text;
        for (;;) {
            int c = buffer->sgetc();
            if (c == std::char_traits<char>::eof() || c == delim) break;
            text.push_back(static_cast<char>(c));
            buffer->sbumpc();
        }
        if (text.empty()) return ioFormatError; // the delimiter came first
        *place = text.c_str();
        return ioSuccess;
    }
    TryCode writeString(const char* text, std::streambuf* buffer) override {
        int64_t length = textLength(text);
        if (length == 0) return ioSuccess;
        if (length > kMaxLength) return ioIOError;
        std::ostream out(buffer);
        out.write(text, static_cast<std::streamsize>(length));
        return out.bad() || out.fail() ? ioIOError : ioSuccess;
    }
    int32_t sizeString(const char* text) override {
        return static_cast<int32_t>(std::min(textLength(text), kMaxLength));
    }

private:
    template <class T> TryCode readNumber(T* place, std::streambuf* buffer) {
        std::istream in(buffer);
        T v{};
        in >> v;
        if (!in.fail()) *place = v;
        return fromState(in);
    }
    template <class T> TryCode writeNumber(T value, std::streambuf* buffer) {
        std::ostream out(buffer);
        out << value;
        return fromState(out);
    }
};

Serializer* gAscii = nullptr;
Serializer* gBinary = nullptr;
Serializer* gXdr = nullptr;

} // namespace

Serializer* Serializer::Ascii() {
    if (!gAscii) gAscii = new AsciiSerializer;
    return gAscii;
}

Serializer* Serializer::Binary() {
    if (!gBinary) gBinary = new BinarySerializer;
    return gBinary;
}

Serializer* Serializer::XDR() {
    if (!gXdr) gXdr = new XdrImpl;
    return gXdr;
}

void Serializer::DeleteSingletons() {
    for (Serializer** slot : {&gAscii, &gBinary, &gXdr}) {
        delete *slot;
        *slot = nullptr;
    }
}

} // namespace iolib
