// The network codec: the field encoding of the network protocols, most significant byte first on
// every host, strings as a 4-byte length and their bytes in the library's multibyte form.
#include "vbase/toolkit/btkDataCodec.h"

#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/toolkit/btkString.h"

#include "btkStreamRead.h"
#include "toolkit/btkLocaleText.h"

#include <bit>
#include <cstring>
#include <string>

namespace {

int Put(std::streambuf* dst, const unsigned char* bytes, int n) {
    return dst->sputn(reinterpret_cast<const char*>(bytes), n) == n ? btkDataCodec::kOk
                                                                    : btkDataCodec::kShortWrite;
}

bool Get(std::streambuf* src, unsigned char* bytes, int n) {
    return src->sgetn(reinterpret_cast<char*>(bytes), n) == n;
}

bool IsAscii(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// The wire form of a local text: the library's multibyte form, or the bytes unchanged when the text
// is not valid in the local character set. ASCII is the same in every form and skips the conversion.
void WireForm(const char* text, std::string& out) {
    size_t len = std::strlen(text);
    if (IsAscii(text, len) || !btkLocaleConvert(btkLocaleMBToMB, text, len, out)) out.assign(text, len);
}

// The local form of received wire text. The toolkit's conversion puts a default character in place
// of bytes that are not valid; such a lossy result counts as a failed conversion (the bytes are then
// kept as they came), so that text sent unconverted comes back unchanged.
bool LocalForm(const char* text, size_t len, std::string& out) {
    return btkToLocaleExact(text, len, out);
}

} // namespace

btkNetworkCodec::btkNetworkCodec() : btkDataCodec(1) {
    // The host order is the network order when the most significant byte of 1998 comes first.
    const uint16_t probe = 1998;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    hostIsNetworkOrder_ = first == (probe >> 8);
}

int btkNetworkCodec::ReadByte(uint8_t* value, std::streambuf* src) {
    unsigned char b;
    if (!Get(src, &b, 1)) return kShortRead;
    *value = b;
    return kOk;
}

int btkNetworkCodec::WriteByte(uint8_t value, std::streambuf* dst) {
    return Put(dst, &value, 1);
}

int btkNetworkCodec::ReadInt(int32_t* value, std::streambuf* src) {
    unsigned char b[4];
    if (!Get(src, b, 4)) return kShortRead;
    *value = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]));
    return kOk;
}

int btkNetworkCodec::WriteInt(int32_t value, std::streambuf* dst) {
    uint32_t v = uint32_t(value);
    const unsigned char b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return Put(dst, b, 4);
}

int btkNetworkCodec::ReadDouble(double* value, std::streambuf* src) {
    unsigned char b[8];
    if (!Get(src, b, 8)) return kShortRead;
    uint64_t bits = 0;
    for (unsigned char byte : b)
        bits = bits << 8 | byte;
    *value = std::bit_cast<double>(bits);
    return kOk;
}

int btkNetworkCodec::WriteDouble(double value, std::streambuf* dst) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    unsigned char b[8];
    for (int i = 7; i >= 0; --i, bits >>= 8)
        b[i] = uint8_t(bits);
    return Put(dst, b, 8);
}

int btkNetworkCodec::ReadString(btkString* value, std::streambuf* src, char) {
    int32_t n = 0;
    if (int r = ReadInt(&n, src)) return r;
    // A length no writer sends (negative, or beyond the limit) is treated as input that ends early:
    // nothing is allocated for it and the string is left alone.
    if (n < 0 || n > kMaxStringBytes) return kShortRead;
    std::string bytes;
    if (!btkstream::ReadExactly(src, uint32_t(n), bytes)) return kShortRead;
    const char* text = bytes.c_str(); // the text ends at its first NUL
    size_t len = std::strlen(text);
    std::string local;
    if (IsAscii(text, len) || !LocalForm(text, len, local)) local.assign(text, len);
    *value = local.c_str();
    return kOk;
}

int btkNetworkCodec::WriteString(const char* text, std::streambuf* dst) {
    std::string wire;
    WireForm(text ? text : "", wire);
    if (wire.size() > size_t(kMaxStringBytes)) return kShortWrite; // no reader would accept it
    if (int r = WriteInt(int32_t(wire.size()), dst)) return r;
    return wire.empty() ? kOk : WriteBlock(wire.data(), uint32_t(wire.size()), dst);
}

int btkNetworkCodec::StringSize(const char* text) const {
    std::string wire;
    WireForm(text ? text : "", wire);
    return 4 + int(wire.size());
}
