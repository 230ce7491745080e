// The text codec: values as readable text, written without separators and read back with the
// standard formatted extraction.
#include "vbase/toolkit/btkDataCodec.h"

#include "vbase/toolkit/btkString.h"

#include <charconv>
#include <cstring>
#include <istream>
#include <locale>

namespace {

// The result of a formatted extraction from the stream's condition: the end of the input first
// (even when a value was read and stored), then a failure of the buffer, then text that is no value.
int ResultOf(const std::istream& in) {
    if (in.eof()) return btkDataCodec::kShortRead;
    if (in.bad()) return btkDataCodec::kShortWrite;
    if (in.fail()) return btkDataCodec::kNotAValue;
    return btkDataCodec::kOk;
}

// One formatted extraction from the source in the classic locale. The locale is set before the
// buffer is attached so that the source's own locale is left alone.
template <class T> int Extract(T* value, std::streambuf* src) {
    std::istream in(nullptr);
    in.imbue(std::locale::classic());
    in.rdbuf(src);
    in >> *value;
    return ResultOf(in);
}

bool IsSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int WriteText(const char* text, int n, std::streambuf* dst) {
    return dst->sputn(text, n) == n ? btkDataCodec::kOk : btkDataCodec::kShortWrite;
}

using NumberText = char[btkTextCodec::kNumberText];

// Writes the text form of a number, as the format makes it.
template <class T> int WriteNumber(T value, int (*format)(T, NumberText&), std::streambuf* dst) {
    NumberText text;
    const int n = format(value, text);
    return WriteText(text, n, dst);
}

// The length of a number's text form.
template <class T> int NumberSize(T value, int (*format)(T, NumberText&)) {
    NumberText text;
    return format(value, text);
}

} // namespace

int btkTextCodec::FormatInt(int32_t value, char (&buffer)[kNumberText]) {
    auto r = std::to_chars(buffer, buffer + kNumberText - 1, value);
    *r.ptr = 0;
    return int(r.ptr - buffer);
}

int btkTextCodec::FormatDouble(double value, char (&buffer)[kNumberText]) {
    // The general notation with six significant digits, as the standard stream writes a double by
    // default ("1e-05", "inf", "-nan"), independent of any locale.
    auto r = std::to_chars(buffer, buffer + kNumberText - 1, value, std::chars_format::general, 6);
    *r.ptr = 0;
    return int(r.ptr - buffer);
}

int btkTextCodec::ReadByte(uint8_t* value, std::streambuf* src) {
    return Extract(value, src);
}

int btkTextCodec::WriteByte(uint8_t value, std::streambuf* dst) {
    const char c = char(value);
    return WriteText(&c, 1, dst);
}

int btkTextCodec::ByteSize(uint8_t) const {
    return 1;
}

int btkTextCodec::ReadInt(int32_t* value, std::streambuf* src) {
    return Extract(value, src);
}

int btkTextCodec::WriteInt(int32_t value, std::streambuf* dst) {
    return WriteNumber(value, FormatInt, dst);
}

int btkTextCodec::IntSize(int32_t value) const {
    return NumberSize(value, FormatInt);
}

int btkTextCodec::ReadDouble(double* value, std::streambuf* src) {
    return Extract(value, src);
}

int btkTextCodec::WriteDouble(double value, std::streambuf* dst) {
    return WriteNumber(value, FormatDouble, dst);
}

int btkTextCodec::DoubleSize(double value) const {
    return NumberSize(value, FormatDouble);
}

int btkTextCodec::ReadString(btkString* value, std::streambuf* src, char delimiter) {
    using traits = std::streambuf::traits_type;
    const traits::int_type eof = traits::eof();
    traits::int_type c = src->sgetc();
    if (delimiter == 0)
        while (c != eof && IsSpace(c))
            c = src->snextc();
    if (c == eof) return kShortRead;
    src->sbumpc();
    // Characters are gathered in chunks and appended whenever a chunk is full and at the end.
    *value = "";
    char chunk[128]; // 127 characters and a NUL
    size_t n = 0;
    const auto ends = [delimiter](traits::int_type ch) {
        return delimiter ? traits::to_char_type(ch) == delimiter : IsSpace(ch);
    };
    while (c != eof && !ends(c)) {
        chunk[n++] = traits::to_char_type(c);
        if (n == sizeof chunk - 1) {
            chunk[n] = 0;
            *value += chunk;
            n = 0;
        }
        c = src->sbumpc();
    }
    if (n) {
        chunk[n] = 0;
        *value += chunk;
    }
    return kOk;
}

int btkTextCodec::WriteString(const char* text, std::streambuf* dst) {
    size_t n = text ? std::strlen(text) : 0;
    if (n == 0) return kOk;
    return dst->sputn(text, std::streamsize(n)) == std::streamsize(n) ? kOk : kShortWrite;
}

int btkTextCodec::StringSize(const char* text) const {
    return int(text ? std::strlen(text) : 0);
}
