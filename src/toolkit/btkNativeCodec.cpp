// The native codec: values in host byte order, for data that stays in the process.
#include "vbase/toolkit/btkDataCodec.h"

#include "vbase/toolkit/btkString.h"

#include "btkStreamRead.h"

#include <cstring>
#include <string>

namespace {

template <class T> int ReadRaw(T* value, std::streambuf* src) {
    char bytes[sizeof(T)];
    if (src->sgetn(bytes, sizeof bytes) != std::streamsize(sizeof bytes)) return btkDataCodec::kShortRead;
    std::memcpy(value, bytes, sizeof bytes);
    return btkDataCodec::kOk;
}

template <class T> int WriteRaw(T value, std::streambuf* dst) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof bytes);
    return dst->sputn(bytes, sizeof bytes) == std::streamsize(sizeof bytes) ? btkDataCodec::kOk
                                                                            : btkDataCodec::kShortWrite;
}

} // namespace

int btkNativeCodec::ReadByte(uint8_t* value, std::streambuf* src) {
    return ReadRaw(value, src);
}

int btkNativeCodec::WriteByte(uint8_t value, std::streambuf* dst) {
    return WriteRaw(value, dst);
}

int btkNativeCodec::ReadInt(int32_t* value, std::streambuf* src) {
    return ReadRaw(value, src);
}

int btkNativeCodec::WriteInt(int32_t value, std::streambuf* dst) {
    return WriteRaw(value, dst);
}

int btkNativeCodec::ReadDouble(double* value, std::streambuf* src) {
    return ReadRaw(value, src);
}

int btkNativeCodec::WriteDouble(double value, std::streambuf* dst) {
    return WriteRaw(value, dst);
}

int btkNativeCodec::ReadString(btkString* value, std::streambuf* src, char) {
    int32_t n = 0;
    if (int r = ReadInt(&n, src)) return r;
    // A negative length cannot have been written; the bytes after it are not a string.
    if (n < 0) return kShortRead;
    std::string bytes;
    if (!btkstream::ReadExactly(src, uint32_t(n), bytes)) return kShortRead;
    *value = bytes.c_str(); // the text ends at its first NUL
    return kOk;
}

int btkNativeCodec::WriteString(const char* text, std::streambuf* dst) {
    size_t n = text ? std::strlen(text) : 0;
    if (n > size_t(INT32_MAX)) return kShortWrite; // the length does not fit its 4 bytes
    if (int r = WriteInt(int32_t(n), dst)) return r;
    return n ? WriteBlock(text, uint32_t(n), dst) : kOk;
}

int btkNativeCodec::StringSize(const char* text) const {
    return 4 + int(text ? std::strlen(text) : 0);
}
