// The value level of model-file records: UGC22C value forms, the codec table, array shapes,
// declarators, small counts, compact hexadecimal texts and dimension helpers.
#include "vbase/modelfile/ugc22.h"

#include "modelfile/ugc_file_impl.h"
#include "modelfile/ugc_utf16.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Two reasons a read can fail: this one for a first byte that begins no form of the wanted type,
// the next for input that ends too early, which includes a string without its closing zero.
constexpr const char* kIllegal = "Illegal UGC22C";
constexpr const char* kPastEnd = "corrupt data encountered";

// Double constants by index: indexes 0 to 4 and 24 are 0.0.
constexpr double kPi = std::numbers::pi;
constexpr double kDoubleConstants[25] = {
    0.0,  0.0, 0.0, 0.0,  0.0, -1.395,  1.395,   0.001,       0.003, 0.005,    0.01,     0.06, 0.1,
    0.25, 0.5, 1.0, -1.0, kPi, kPi / 2, 2 * kPi, 3 * kPi / 2, -kPi,  -kPi / 2, -2 * kPi, 0.0,
};
constexpr int kLastConstantByte = 24; // bytes 3 to 24 are constants without further bytes
// The one constant that ugc22_write_double emits. The reader takes the others too, so 1.0 may
// arrive as the single byte 15, while the writer sends it as a code and the three bytes 3F F0 00.
constexpr unsigned char kDoubleZeroByte = 24;

// Float constants by index, each the nearest single-precision value of the number.
constexpr float kFloatConstants[] = {
    0.0f,
    8.266365758641515e-18f,
    1.653273151728303e-17f,
    0.055f,
    0.0675f,
    0.118f,
    0.125f,
    0.15625f,
    0.194f,
    0.25f,
    0.325f,
    1.0f,
    1.829f,
    1.908f,
    2.003f,
    2.063f,
    2.119f,
    2.158f,
    2.422f,
    2.505f,
    2.555f,
    static_cast<float>(kPi),
    3.915f,
    -8.266365758641515e-18f,
    -0.05984252f,
    -0.0675f,
    -0.12480315f,
    -0.125f,
    -0.15625f,
    -0.194f,
    -0.196f,
    -0.237f,
    -0.25f,
    -0.34852669f,
    -0.406f,
    -0.465f,
    -0.48f,
    -0.875f,
    -0.9f,
    -0.98f,
    -1.0f,
    -1.0464736f,
    -1.395f,
    -1.462f,
    -1.69f,
    -4.23f,
    -4.29f,
};
// ugc22_read_float checks its first byte against the count alone before indexing, so the count and
// the table must change together. The position of an entry is its encoding: byte 11 means 1.0f,
// and moving an entry changes what existing data decodes to.
static_assert(sizeof kFloatConstants / sizeof kFloatConstants[0] == 47);
constexpr int kFloatConstantCount = 47;

// The first failure marks the cursor and is reported; later ones on the same cursor stay silent.
// The result is 0 so that readers can return it directly as their own failure.
int fail(ugc22_cursor* c, const char* function, const char* message) {
    if (!c->fault) {
        c->fault = 1;
        ugc_readstruct_error(function, message);
    }
    return 0;
}

// Takes n bytes, or marks the cursor past its end.
const unsigned char* take(ugc22_cursor* c, size_t n, const char* function) {
    // A marked cursor yields nothing more, so a caller may run several reads and test the fault
    // once at the end.
    if (c->fault) return nullptr;
    // The bytes left are counted instead of comparing pos + n with the end, which could form a
    // pointer outside the buffer. On failure the position does not move.
    if (!c->pos || static_cast<size_t>(c->end - c->pos) < n) {
        fail(c, function, kPastEnd);
        return nullptr;
    }
    const unsigned char* p = c->pos;
    c->pos += n;
    return p;
}

// Reads at most four bytes, since the result has 32 bits: 12 34 gives 0x1234.
uint32_t bigEndian(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

// The pointer is taken by reference and ends up behind the bytes written. Just the low n bytes of
// v go out; higher bits must already be in the first byte or be zero.
void putBigEndian(unsigned char*& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i)
        *out++ = static_cast<unsigned char>(v >> (8 * i));
}

unsigned char byteOf(uint64_t bits, int i) {
    return static_cast<unsigned char>(bits >> (8 * i));
}

// The unsigned forms after a first byte that is known not to be a signed code.
int readUnsignedAfter(ugc22_cursor* c, unsigned char b, uint32_t* v, const char* function) {
    // The first byte tells the length, and in the two middle forms also carries the top bits. 81
    // 2C has one further byte and top bits 1, so it gives 1 << 8 | 0x2C = 300. Longer forms than
    // needed are accepted: 80 05 is 5.
    if (b < 0x80) {
        *v = b;
        return 1;
    }
    int more;
    uint32_t high;
    if (b < 0xC0) {
        more = 1;
        high = b & 0x3Fu;
    } else if (b < 0xE0) {
        more = 2;
        high = b & 0x1Fu;
    } else if (b == UGC22_INT_3) {
        more = 3;
        high = 0;
    } else if (b == UGC22_INT_4) {
        more = 4;
        high = 0;
    } else {
        return fail(c, function, kIllegal);
    }
    // With four further bytes there are no top bits to merge, and a shift of a 32-bit value by 32
    // would be undefined, hence the separate case for 4 below.
    const unsigned char* p = take(c, static_cast<size_t>(more), function);
    if (!p) return 0;
    *v = (more == 4 ? 0 : high << (8 * more)) | bigEndian(p, more);
    return 1;
}

int readUnsigned(ugc22_cursor* c, uint32_t* v, const char* function) {
    *v = 0;
    const unsigned char* p = take(c, 1, function);
    if (!p) return 0;
    if (!readUnsignedAfter(c, *p, v, function)) {
        *v = 0;
        return 0;
    }
    return 1;
}

int readSigned(ugc22_cursor* c, int32_t* v, const char* function) {
    *v = 0;
    const unsigned char* p = take(c, 1, function);
    if (!p) return 0;
    uint32_t u = 0;
    if (*p == UGC22_MINUS_ONE) {
        *v = -1;
        return 1;
    }
    if (*p == UGC22_NEGATIVE) {
        // The magnitude follows as an unsigned form and is negated in unsigned arithmetic, so
        // 0x80000000 yields the smallest int32_t without signed overflow. -300 is the negative
        // code, then 81 2C.
        if (!readUnsigned(c, &u, function)) return 0;
        *v = static_cast<int32_t>(0u - u);
        return 1;
    }
    if (!readUnsignedAfter(c, *p, &u, function)) return 0;
    *v = static_cast<int32_t>(u);
    return 1;
}

// The bytes of a string: its start and length, the escape taken off its first byte.
int readStringBytes(ugc22_cursor* c, const unsigned char** start, size_t* length, const char* function) {
    *start = nullptr;
    *length = 0;
    // The string is scanned in place instead of through take, because its length is unknown until
    // the zero is found. The result points into the cursor's buffer, so it is valid just as long
    // as that buffer.
    if (c->fault || !c->pos) return fail(c, function, kPastEnd);
    const unsigned char* p = c->pos;
    if (p >= c->end) return fail(c, function, kPastEnd);
    bool escaped = false;
    if (*p >= 0xE0) {
        if (*p != UGC22_ESCAPE) return fail(c, function, kIllegal);
        escaped = true;
        ++p;
    }
    const size_t avail = static_cast<size_t>(c->end - p);
    // An escaped first byte is taken as it is, even 0.
    size_t n = 0;
    // Starting the search one byte later keeps an escaped 0 from being mistaken for the end of the
    // string.
    if (escaped) {
        if (avail < 1) return fail(c, function, kPastEnd);
        n = 1;
    }
    // The search stops at the end of the input, so a string without a zero fails instead of
    // running past the buffer.
    const void* zero = n < avail ? std::memchr(p + n, 0, avail - n) : nullptr;
    if (!zero) return fail(c, function, kPastEnd);
    n = static_cast<size_t>(static_cast<const unsigned char*>(zero) - p);
    *start = p;
    *length = n;
    // The position moves here and nowhere earlier, so a failed read leaves it at the start of the
    // string. The extra one steps over the closing zero.
    c->pos = p + n + 1;
    return 1;
}

void cutReport(const char* function, size_t length, int capacity) {
    dbg_err_crash(function, "string of %d bytes cut to %d", static_cast<int>(length), capacity - 1);
}

std::u16string multibyteToU16(const unsigned char* bytes, size_t n) {
    std::string narrow(reinterpret_cast<const char*>(bytes), n);
    // One wide character for each byte plus the terminator is room enough, as no character of a
    // multibyte text takes less than one byte.
    std::vector<wchar_t> wide(n + 1);
    strtows(wide.data(), narrow.c_str());
    const size_t w = std::wcslen(wide.data());
    return ugc_wide_to_u16string(wide.data(), w);
}

// Table wrappers.
int wInt(unsigned char** p, const void* v) {
    // These wrappers give the typed writers and readers one signature so that the table can hold
    // them. The void pointer must point to a value of the row's type, since nothing checks the
    // cast.
    return ugc22_write_signed_int(p, static_cast<const int32_t*>(v));
}
int wDouble(unsigned char** p, const void* v) {
    return ugc22_write_double(p, static_cast<const double*>(v));
}
int wString(unsigned char** p, const void* v) {
    return ugc22_write_string(p, static_cast<const char*>(v));
}
int wChar(unsigned char** p, const void* v) {
    return ugc22_write_char(p, static_cast<const char*>(v));
}
int wShort(unsigned char** p, const void* v) {
    return ugc22_write_short(p, static_cast<const int16_t*>(v));
}
int wFloat(unsigned char** p, const void* v) {
    return ugc22_write_float(p, static_cast<const float*>(v));
}
int wUShort(unsigned char** p, const void* v) {
    return ugc22_write_ushort(p, static_cast<const uint16_t*>(v));
}
int wUInt(unsigned char** p, const void* v) {
    return ugc22_write_unsigned_int(p, static_cast<const uint32_t*>(v));
}
int wWString(unsigned char** p, const void* v) {
    return ugc22_write_wstring(p, static_cast<const char16_t*>(v));
}
int rInt(ugc22_cursor* c, void* v) {
    return ugc22_read_signed_int(c, static_cast<int32_t*>(v));
}
int rDouble(ugc22_cursor* c, void* v) {
    return ugc22_read_double(c, static_cast<double*>(v));
}
int rString(ugc22_cursor* c, void* v) {
    // Texts are not symmetric: the writer wrapper takes the text itself, while this one takes the
    // address of a text pointer, which receives a newly allocated block.
    return ugc22_read_string_alloc(c, static_cast<char**>(v));
}
int rChar(ugc22_cursor* c, void* v) {
    return ugc22_read_char(c, static_cast<char*>(v));
}
int rShort(ugc22_cursor* c, void* v) {
    return ugc22_read_short(c, static_cast<int16_t*>(v));
}
int rFloat(ugc22_cursor* c, void* v) {
    return ugc22_read_float(c, static_cast<float*>(v));
}
int rUShort(ugc22_cursor* c, void* v) {
    return ugc22_read_ushort(c, static_cast<uint16_t*>(v));
}
int rUInt(ugc22_cursor* c, void* v) {
    return ugc22_read_unsigned_int(c, static_cast<uint32_t*>(v));
}
int rWString(ugc22_cursor* c, void* v) {
    return ugc22_read_wstring_alloc(c, static_cast<char16_t**>(v));
}
template <typename T> int same(const void* a, const void* b) {
    // Copying the values out first means that the two pointers need not be aligned for T.
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}
// Doubles and floats compare as values (so 0.0 equals -0.0 and NaN equals nothing), which is what
// the array writer's repeat runs test: a run only stands for elements that compare equal.

// Hex digit of a compact text: letters count from 'A' as 10; only the low four bits are kept.
unsigned hexValue(char c) {
    // 'A' is 0x41, less 0x37 is 10. The mask also makes lower-case letters work: 'a' gives 0x2A,
    // of which the low four bits are again 10.
    const unsigned v = static_cast<unsigned char>(c) >= 'A' ? static_cast<unsigned char>(c) - 0x37u
                                                            : static_cast<unsigned char>(c) & 0x0Fu;
    return v & 0x0Fu;
}

// The compact text of n hexadecimal digits of the bits (most significant first).
int compactText(uint64_t bits, int n, char* text) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Zero needs its own text: all its digits would count as implicit zeros below and the result
    // would be empty.
    if (bits == 0) {
        std::strcpy(text, "0");
        return 1;
    }
    char d[16];
    for (int i = 0; i < n; ++i)
        d[i] = kDigits[(bits >> (4 * (n - 1 - i))) & 0xF];
    // The run is measured from the last digit but one, and the last digit then decides how the
    // text may be shortened. The text never exceeds n digits, so the buffer needs n + 1
    // characters.
    const char r = d[n - 2];
    int s = n - 2; // first digit of the run of r that ends at the last digit but one
    while (s > 0 && d[s - 1] == r)
        --s;
    int len;
    if (d[n - 1] == r) {
        // Trailing zeros are simply left out, as the reader fills missing digits with zero: the
        // double 1.0 is 3FF0000000000000 and becomes "3FF".
        if (r == '0') {
            len = s; // the run and the last digit are implicit zeros
            std::memcpy(text, d, static_cast<size_t>(len));
        } else {
            // Another repeated digit is written once and followed by R: the float bits 3EAAAAAA
            // have their run starting at index 2, which gives "3EAR".
            std::memcpy(text, d, static_cast<size_t>(s + 1));
            text[s + 1] = 'R';
            len = s + 2;
        }
    } else {
        // Here the last digit differs from the run, so at most that one digit can be dropped, and
        // just when it is 0.
        len = d[n - 1] == '0' ? n - 1 : n;
        std::memcpy(text, d, static_cast<size_t>(len));
    }
    text[len] = '\0';
    return len;
}

// Reads a compact text of n digits; false for a decimal text (one with a '.').
bool compactValue(const char* text, int n, uint64_t* bits) {
    *bits = 0;
    // A null text is refused along with decimal ones. An empty text is accepted and means zero.
    if (!text || std::strchr(text, '.')) return false;
    unsigned last = 0;
    int i = 0;
    for (const char* p = text; *p && i < n; ++p) {
        // R fills the remaining places with the digit before it, so "3EAR" with n = 8 becomes
        // 3EAAAAAA again.
        if (*p == 'R') {
            for (; i < n; ++i)
                *bits |= uint64_t{last} << (4 * (n - 1 - i));
            break;
        }
        // Digits are placed from the most significant end, which is what turns missing trailing
        // digits into zeros. Characters beyond n digits are ignored.
        last = hexValue(*p);
        *bits |= uint64_t{last} << (4 * (n - 1 - i));
        ++i;
    }
    return true;
}

} // namespace

extern "C" {

// A row holds the type code, writer, comparison, reader and element size. The row with code -1
// ends the search and must stay last. The text types have no comparison, so callers must test for
// null before using it; their size is that of one character, not of a pointer.
const ugc22_type_row ugc22_type_table[] = {
    {UGC_TYPE_INT, wInt, same<int32_t>, rInt, 4},
    {UGC_TYPE_DOUBLE, wDouble, same<double>, rDouble, 8},
    {UGC_TYPE_STRING, wString, nullptr, rString, 1},
    {UGC_TYPE_CHAR, wChar, same<unsigned char>, rChar, 1},
    {UGC_TYPE_SHORT, wShort, same<int16_t>, rShort, 2},
    {UGC_TYPE_FLOAT, wFloat, same<float>, rFloat, 4},
    {UGC_TYPE_UCHAR, wChar, same<unsigned char>, rChar, 1},
    {UGC_TYPE_USHORT, wUShort, same<uint16_t>, rUShort, 2},
    {UGC_TYPE_UINT, wUInt, same<uint32_t>, rUInt, 4},
    {UGC_TYPE_WSTRING, wWString, nullptr, rWString, 2},
    {UGC_TYPE_INT32, wInt, same<int32_t>, rInt, 4},
    {-1, nullptr, nullptr, nullptr, 0},
};

const ugc22_type_row* ugc22_type_row_of(int code) {
    for (const ugc22_type_row* r = ugc22_type_table; r->code != -1; ++r)
        if (r->code == code) return r;
    return nullptr;
}

int ugc22_type_size(int code) {
    const ugc22_type_row* r = ugc22_type_row_of(code);
    // An unknown code gives size 0, which callers must not use as a divisor or a step.
    return r ? r->size : 0;
}

ugc22_cursor ugc22_cursor_over(const void* bytes, size_t n) {
    // The cursor borrows the bytes, which must outlive it. A null pointer makes a cursor whose
    // first read fails as past the end.
    const auto* p = static_cast<const unsigned char*>(bytes);
    return ugc22_cursor{p, p ? p + n : nullptr, 0};
}

// Writers.

int ugc22_write_unsigned_int(unsigned char** pos, const uint32_t* value) {
    // Like the other writers this advances *pos and returns the bytes written. It has no capacity
    // to check, so the caller must provide room, here up to five bytes. The shortest form is
    // chosen: 300 is 0x12C and goes out as 81 2C.
    unsigned char* out = *pos;
    const uint32_t v = *value;
    if (v < 0x80) {
        *out++ = static_cast<unsigned char>(v);
    } else if (v < 0x4000) {
        *out++ = static_cast<unsigned char>(0x80 | v >> 8);
        *out++ = static_cast<unsigned char>(v);
    } else if (v < 0x200000) {
        *out++ = static_cast<unsigned char>(0xC0 | v >> 16);
        // The limit 0x200000 keeps the top part within five bits, so the first byte is at most
        // 0xDF and cannot collide with the codes from 0xE0 up. 0x12345 is written as C1 23 45.
        putBigEndian(out, v, 2);
    } else if (v < 0x1000000) {
        *out++ = UGC22_INT_3;
        putBigEndian(out, v, 3);
    } else {
        *out++ = UGC22_INT_4;
        putBigEndian(out, v, 4);
    }
    const int n = static_cast<int>(out - *pos);
    *pos = out;
    return n;
}

int ugc22_write_signed_int(unsigned char** pos, const int32_t* value) {
    const int32_t v = *value;
    if (v >= 0) {
        const uint32_t u = static_cast<uint32_t>(v);
        return ugc22_write_unsigned_int(pos, &u);
    }
    if (v == -1) {
        *(*pos)++ = UGC22_MINUS_ONE;
        return 1;
    }
    *(*pos)++ = UGC22_NEGATIVE;
    // Negating as unsigned gives the smallest int32_t its magnitude 0x80000000, where a signed
    // negation would overflow. The code before it makes the longest result six bytes.
    const uint32_t magnitude = 0u - static_cast<uint32_t>(v);
    return 1 + ugc22_write_unsigned_int(pos, &magnitude);
}

int ugc22_write_short(unsigned char** pos, const int16_t* value) {
    const int32_t v = *value;
    return ugc22_write_signed_int(pos, &v);
}

int ugc22_write_ushort(unsigned char** pos, const uint16_t* value) {
    const uint32_t v = *value;
    return ugc22_write_unsigned_int(pos, &v);
}

int ugc22_write_char(unsigned char** pos, const char* value) {
    const auto b = static_cast<unsigned char>(*value);
    // Bytes from 0xE0 up are where codes live, so such a character is preceded by the escape: 0xE9
    // takes two bytes, 'A' takes one.
    if (b >= 0xE0) {
        *(*pos)++ = UGC22_ESCAPE;
        *(*pos)++ = b;
        return 2;
    }
    *(*pos)++ = b;
    return 1;
}

int ugc22_write_string(unsigned char** pos, const char* text) {
    if (!text) text = "";
    unsigned char* out = *pos;
    const size_t n = std::strlen(text);
    // The reader looks for a code in the first byte alone, so later bytes need no escape whatever
    // their value. The room needed is the length plus two: a possible escape and the closing zero.
    if (n > 0 && static_cast<unsigned char>(text[0]) >= 0xE0) *out++ = UGC22_ESCAPE;
    std::memcpy(out, text, n + 1);
    out += n + 1;
    const int written = static_cast<int>(out - *pos);
    *pos = out;
    return written;
}

int ugc22_write_wstring(unsigned char** pos, const char16_t* text) {
    // The text goes out in the same multibyte form as a narrow string, so a string written here
    // can be read by either the narrow or the wide readers.
    const std::wstring wide = ugc_u16_to_wide(text, ugc_u16len(text));
    const std::string narrow = wstostr_string(wide.c_str(), wide.size());
    return ugc22_write_string(pos, narrow.c_str());
}

int ugc22_write_double(unsigned char** pos, const double* value) {
    const uint64_t bits = std::bit_cast<uint64_t>(*value);
    unsigned char* out = *pos;
    // Byte 5 is the lowest of the three bytes that the short forms keep. The repeat form lets it
    // stand for all five bytes below: 1/3 is 3FD5555555555555 and is sent as the repeat code and
    // 3F D5 55.
    const unsigned char b5 = byteOf(bits, 5);
    const uint64_t low5 = bits & 0xFFFFFFFFFFull;
    const uint64_t repeated = 0x0101010101ull * b5;
    // The forms are tried from shortest to longest, so the order of these tests matters. Testing
    // the bits and not the value keeps -0.0 apart: it is sent as 80 00 00 after a code, and its
    // sign survives. The longest form takes nine bytes.
    if (bits == 0) {
        *out++ = kDoubleZeroByte;
    } else if (low5 == 0 || low5 == repeated) {
        *out++ = low5 == 0 ? UGC22_INT_3 : UGC22_REPEAT_LOW;
        for (int i = 7; i >= 5; --i)
            *out++ = byteOf(bits, i);
    } else if ((bits & 0xFFFFFFFFull) == 0) {
        *out++ = UGC22_INT_4;
        for (int i = 7; i >= 4; --i)
            *out++ = byteOf(bits, i);
    } else if (byteOf(bits, 0) == 0) {
        *out++ = UGC22_DOUBLE_7;
        for (int i = 7; i >= 1; --i)
            *out++ = byteOf(bits, i);
    } else {
        *out++ = UGC22_DOUBLE_8;
        for (int i = 7; i >= 0; --i)
            *out++ = byteOf(bits, i);
    }
    const int n = static_cast<int>(out - *pos);
    *pos = out;
    return n;
}

int ugc22_write_float(unsigned char** pos, const float* value) {
    const uint32_t bits = std::bit_cast<uint32_t>(*value);
    unsigned char* out = *pos;
    const unsigned char b0 = byteOf(bits, 0), b1 = byteOf(bits, 1);
    // Positive zero is byte 0, the first entry of the float table. Otherwise the last byte is left
    // out when it is 0 or equals the one before it: 0.7f is 3F333333 and is sent as the repeat
    // code and 3F 33 33.
    if (bits == 0) {
        *out++ = 0;
    } else if (b0 == 0 || b0 == b1) {
        *out++ = b0 == 0 ? UGC22_INT_3 : UGC22_REPEAT_LOW;
        putBigEndian(out, bits >> 8, 3);
    } else {
        *out++ = UGC22_INT_4;
        putBigEndian(out, bits, 4);
    }
    const int n = static_cast<int>(out - *pos);
    *pos = out;
    return n;
}

int ugc22_write_small_count(unsigned char** pos, uint32_t count) {
    // Counts up to 3 are part of the code byte itself, which relies on the four codes being
    // consecutive. 4 becomes the general code followed by 04.
    if (count <= 3) {
        *(*pos)++ = static_cast<unsigned char>(UGC22_COUNT_0 + count);
        return 1;
    }
    *(*pos)++ = UGC22_COUNT_N;
    return 1 + ugc22_write_unsigned_int(pos, &count);
}

int ugc22_write_declarator(unsigned char** pos, uint32_t number, const char* prefix, const char* text) {
    unsigned char* start = *pos;
    *(*pos)++ = UGC22_DECLARATOR;
    ugc22_write_unsigned_int(pos, &number);
    // The two parts are joined before writing, so the reader gets one string back and cannot tell
    // where the prefix ended. A null part counts as empty.
    std::string whole = prefix ? prefix : "";
    whole += text ? text : "";
    ugc22_write_string(pos, whole.c_str());
    return static_cast<int>(*pos - start);
}

int ugc22_write_change_array(unsigned char** pos, ugc22_arr_change* previous, const ugc22_arr_change* shape) {
    const int n = shape->count;
    if (n < 0 || n > 4) {
        // A refused shape writes nothing and leaves previous as it was, so the returned 0 looks
        // the same as that of an unchanged shape.
        ugc_readstruct_error("ugc22_write_change_array", "length");
        return 0;
    }
    // Unused dimensions are set to zero because the comparison below covers the whole structure.
    // The previous shape must follow the same rule, so it should start zeroed and then be changed
    // by this function or its reader.
    ugc22_arr_change next{};
    next.count = n;
    for (int i = 0; i < n; ++i)
        next.dims[i] = shape->dims[i];
    unsigned char* start = *pos;
    auto put = [&](int32_t d) {
        const uint32_t u = static_cast<uint32_t>(d);
        ugc22_write_unsigned_int(pos, &u);
    };
    const bool unchanged = std::memcmp(&next, previous, sizeof next) == 0;
    switch (n) {
    case 0:
        if (previous->count != 0) *(*pos)++ = UGC22_SHAPE_0;
        break;
    case 1:
        if (!unchanged) {
            *(*pos)++ = UGC22_SHAPE_1;
            put(next.dims[0]);
        }
        break;
    case 2:
        // When just the first dimension differs, it is sent alone: from 2 x 3 to 5 x 3 writes the
        // short code and 5, while going on to 5 x 4 writes the full code, 5 and 4. Equal shapes
        // write nothing.
        if (previous->count == 2 && previous->dims[1] == next.dims[1]) {
            if (previous->dims[0] != next.dims[0]) {
                *(*pos)++ = UGC22_SHAPE_FIRST;
                put(next.dims[0]);
            }
        } else {
            *(*pos)++ = UGC22_SHAPE_2;
            put(next.dims[0]);
            put(next.dims[1]);
        }
        break;
    default:
        if (!unchanged) {
            *(*pos)++ = UGC22_SHAPE_N;
            // Three and four dimensions share one code, so their number has to be sent before
            // them.
            put(n);
            for (int i = 0; i < n; ++i)
                put(next.dims[i]);
        }
        break;
    }
    *previous = next;
    // A result of 0 means that no shape code was written. ugc22_read_arr_change expects one, so
    // the surrounding format must tell the reader whether to call it.
    return static_cast<int>(*pos - start);
}

// Readers.

int ugc22_read_unsigned_int(ugc22_cursor* cursor, uint32_t* value) {
    return readUnsigned(cursor, value, "ugc22_read_unsigned_int");
}

int ugc22_read_signed_int(ugc22_cursor* cursor, int32_t* value) {
    return readSigned(cursor, value, "ugc22_read_signed_int");
}

int ugc22_read_short(ugc22_cursor* cursor, int16_t* value) {
    int32_t v = 0;
    // The value is stored even when the read fails, and is then 0. Numbers outside the 16-bit
    // range keep their low 16 bits.
    const int ok = readSigned(cursor, &v, "ugc22_read_short");
    *value = static_cast<int16_t>(v);
    return ok;
}

int ugc22_read_ushort(ugc22_cursor* cursor, uint16_t* value) {
    uint32_t v = 0;
    const int ok = readUnsigned(cursor, &v, "ugc22_read_ushort");
    *value = static_cast<uint16_t>(v);
    return ok;
}

int ugc22_read_char(ugc22_cursor* cursor, char* value) {
    static const char* const kName = "ugc22_read_char";
    *value = 0;
    const unsigned char* p = take(cursor, 1, kName);
    if (!p) return 0;
    unsigned char b = *p;
    if (b >= 0xE0) {
        if (b != UGC22_ESCAPE) return fail(cursor, kName, kIllegal);
        // Whatever follows the escape is the character itself, even a byte below 0xE0 that would
        // not have needed it.
        p = take(cursor, 1, kName);
        if (!p) return 0;
        b = *p;
    }
    *value = static_cast<char>(b);
    return 1;
}

int ugc22_read_string_buf(ugc22_cursor* cursor, char* buffer, int capacity) {
    static const char* const kName = "ugc22_read_string_buf";
    // The buffer is emptied first, so a failed read leaves an empty text and not old contents.
    if (buffer && capacity > 0) buffer[0] = '\0';
    const unsigned char* s;
    size_t n;
    if (!readStringBytes(cursor, &s, &n, kName)) return 0;
    // The string has already been consumed, so a call without a buffer serves to skip it.
    if (!buffer || capacity <= 0) return 1;
    size_t keep = n;
    // One place is kept for the terminator: with capacity 4, "abcde" becomes "abc". The cursor
    // still stands behind the whole string, so the next read is not disturbed by the cut.
    if (keep >= static_cast<size_t>(capacity)) {
        keep = static_cast<size_t>(capacity) - 1;
        cutReport(kName, n, capacity);
    }
    std::memcpy(buffer, s, keep);
    buffer[keep] = '\0';
    return 1;
}

int ugc22_read_string_alloc(ugc22_cursor* cursor, char** text) {
    *text = nullptr;
    const unsigned char* s;
    size_t n;
    if (!readStringBytes(cursor, &s, &n, "ugc22_read_string_alloc")) return 0;
    // The block comes from the memmgr allocator and passes to the caller. On failure the pointer
    // stays null and there is nothing to release.
    char* block = static_cast<char*>(memmgr_getmem(n + 1));
    std::memcpy(block, s, n);
    block[n] = '\0';
    *text = block;
    return 1;
}

int ugc22_read_wstring(ugc22_cursor* cursor, char16_t* buffer, int capacity) {
    static const char* const kName = "ugc22_read_wstring";
    if (buffer && capacity > 0) buffer[0] = 0;
    const unsigned char* s;
    size_t n;
    if (!readStringBytes(cursor, &s, &n, kName)) return 0;
    if (!buffer || capacity <= 0) return 1;
    // Conversion comes before the cut, so capacity counts UTF-16 units including the terminator,
    // not the bytes of the stored string.
    const std::u16string u = multibyteToU16(s, n);
    size_t keep = u.size();
    if (keep >= static_cast<size_t>(capacity)) {
        keep = static_cast<size_t>(capacity) - 1;
        cutReport(kName, u.size(), capacity);
    }
    std::memcpy(buffer, u.data(), keep * sizeof(char16_t));
    buffer[keep] = 0;
    return 1;
}

int ugc22_read_wstring_alloc(ugc22_cursor* cursor, char16_t** text) {
    *text = nullptr;
    const unsigned char* s;
    size_t n;
    if (!readStringBytes(cursor, &s, &n, "ugc22_read_wstring_alloc")) return 0;
    const std::u16string u = multibyteToU16(s, n);
    auto* block = static_cast<char16_t*>(memmgr_getmem((u.size() + 1) * sizeof(char16_t)));
    std::memcpy(block, u.data(), u.size() * sizeof(char16_t));
    block[u.size()] = 0;
    *text = block;
    return 1;
}

int ugc22_read_double(ugc22_cursor* cursor, double* value) {
    static const char* const kName = "ugc22_read_double";
    *value = 0.0;
    const unsigned char* p = take(cursor, 1, kName);
    if (!p) return 0;
    const unsigned char b = *p;
    uint64_t bits = 0;
    if (b <= 2) {
        // Constant k with its lowest b + 1 bytes replaced.
        const int low = b + 1;
        // One index byte and then the replacement bytes. For 00 0F 01 the base is constant 15,
        // which is 1.0, and its lowest byte becomes 01, giving the bits 3FF0000000000001. This
        // stores values that miss a constant by a few last bits.
        const unsigned char* q = take(cursor, static_cast<size_t>(1 + low), kName);
        if (!q) return 0;
        // The index comes from the data and must be checked before it reaches the table.
        if (q[0] > kLastConstantByte) return fail(cursor, kName, kIllegal);
        bits = std::bit_cast<uint64_t>(kDoubleConstants[q[0]]);
        const uint64_t mask = (uint64_t{1} << (8 * low)) - 1;
        bits = (bits & ~mask) | bigEndian(q + 1, low);
    } else if (b <= kLastConstantByte) {
        bits = std::bit_cast<uint64_t>(kDoubleConstants[b]);
    } else if (b == UGC22_INT_3 || b == UGC22_REPEAT_LOW) {
        const unsigned char* q = take(cursor, 3, kName);
        if (!q) return 0;
        // The three bytes become bytes 7 to 5 of the double. In the repeat form the multiplication
        // copies the third one into the five bytes below.
        bits = uint64_t{bigEndian(q, 3)} << 40;
        if (b == UGC22_REPEAT_LOW) bits |= 0x0101010101ull * q[2];
    } else if (b == UGC22_INT_4) {
        const unsigned char* q = take(cursor, 4, kName);
        if (!q) return 0;
        bits = uint64_t{bigEndian(q, 4)} << 32;
    } else if (b == UGC22_DOUBLE_7 || b == UGC22_DOUBLE_8) {
        const int n = b == UGC22_DOUBLE_7 ? 7 : 8;
        const unsigned char* q = take(cursor, static_cast<size_t>(n), kName);
        if (!q) return 0;
        // Filling starts at the top byte, so the seven-byte form leaves the lowest byte at 0,
        // which is the condition under which the writer chose it.
        for (int i = 0; i < n; ++i)
            bits |= uint64_t{q[i]} << (8 * (7 - i));
    } else {
        return fail(cursor, kName, kIllegal);
    }
    *value = std::bit_cast<double>(bits);
    return 1;
}

int ugc22_read_float(ugc22_cursor* cursor, float* value) {
    static const char* const kName = "ugc22_read_float";
    *value = 0.0f;
    const unsigned char* p = take(cursor, 1, kName);
    if (!p) return 0;
    const unsigned char b = *p;
    uint32_t bits = 0;
    // All bytes below the table's count stand for a constant, so the codes of the longer forms
    // must lie above it.
    if (b < kFloatConstantCount) {
        *value = kFloatConstants[b];
        return 1;
    }
    if (b == UGC22_INT_3 || b == UGC22_REPEAT_LOW) {
        const unsigned char* q = take(cursor, 3, kName);
        if (!q) return 0;
        bits = bigEndian(q, 3) << 8;
        if (b == UGC22_REPEAT_LOW) bits |= q[2];
    } else if (b == UGC22_INT_4) {
        const unsigned char* q = take(cursor, 4, kName);
        if (!q) return 0;
        bits = bigEndian(q, 4);
    } else {
        return fail(cursor, kName, kIllegal);
    }
    *value = std::bit_cast<float>(bits);
    return 1;
}

int ugc22_read_small_count(ugc22_cursor* cursor, uint32_t* count) {
    static const char* const kName = "ugc22_read_small_count";
    *count = 0;
    const unsigned char* p = take(cursor, 1, kName);
    if (!p) return 0;
    if (*p >= UGC22_COUNT_0 && *p <= UGC22_COUNT_0 + 3) {
        *count = *p - UGC22_COUNT_0;
        return 1;
    }
    if (*p != UGC22_COUNT_N) return fail(cursor, kName, kIllegal);
    return readUnsigned(cursor, count, kName);
}

int ugc22_read_arr_change(ugc22_cursor* cursor, ugc22_arr_change* shape) {
    static const char* const kName = "ugc22_read_arr_change";
    const unsigned char* p = take(cursor, 1, kName);
    if (!p) return 0;
    // The new shape is built aside and stored at the end, so a failed read leaves the caller's
    // shape unchanged.
    ugc22_arr_change next{};
    uint32_t u = 0;
    switch (*p) {
    case UGC22_SHAPE_0:
        break;
    case UGC22_SHAPE_1:
        next.count = 1;
        if (!readUnsigned(cursor, &u, kName)) return 0;
        next.dims[0] = static_cast<int32_t>(u);
        break;
    case UGC22_SHAPE_2:
    case UGC22_SHAPE_FIRST:
        next.count = 2;
        if (!readUnsigned(cursor, &u, kName)) return 0;
        next.dims[0] = static_cast<int32_t>(u);
        if (*p == UGC22_SHAPE_FIRST) {
            // The second dimension is not in the data but comes from the shape passed in. The
            // caller must therefore hand the same structure to successive reads, in the order in
            // which the shapes were written.
            next.dims[1] = shape->dims[1];
        } else {
            if (!readUnsigned(cursor, &u, kName)) return 0;
            next.dims[1] = static_cast<int32_t>(u);
        }
        break;
    case UGC22_SHAPE_N:
        if (!readUnsigned(cursor, &u, kName)) return 0;
        // Smaller counts have codes of their own. The upper limit also keeps the loop below inside
        // the four dimensions of the structure.
        if (u != 3 && u != 4) return fail(cursor, kName, "too long");
        next.count = static_cast<int32_t>(u);
        for (int i = 0; i < next.count; ++i) {
            if (!readUnsigned(cursor, &u, kName)) return 0;
            next.dims[i] = static_cast<int32_t>(u);
        }
        break;
    default:
        return fail(cursor, kName, kIllegal);
    }
    *shape = next;
    return 1;
}

int ugc22_read_declarator(ugc22_cursor* cursor, uint32_t* number, char* text, int capacity) {
    static const char* const kName = "ugc22_read_declarator";
    *number = 0;
    if (text && capacity > 0) text[0] = '\0';
    const unsigned char* p = take(cursor, 1, kName);
    if (!p) return 0;
    if (*p != UGC22_DECLARATOR) return fail(cursor, kName, kIllegal);
    if (!readUnsigned(cursor, number, kName)) return 0;
    // A text longer than the buffer is cut here as for other strings. If this read fails, the
    // number already stored remains.
    return ugc22_read_string_buf(cursor, text, capacity);
}

// Compact texts.

int ugc_double_to_text(double value, char* text) {
    // The text holds the bits and not a decimal value, so the way back through ugc_text_to_double
    // is exact. The buffer needs 17 characters, and 9 for a float.
    return compactText(std::bit_cast<uint64_t>(value), 16, text);
}

int ugc_float_to_text(float value, char* text) {
    return compactText(std::bit_cast<uint32_t>(value), 8, text);
}

int ugc_text_to_double(const char* text, double* value) {
    uint64_t bits;
    // For a null text or one with a decimal point the value is 0.0 and the result 0, which lets
    // the caller tell it from a stored zero.
    const bool ok = compactValue(text, 16, &bits);
    *value = ok ? std::bit_cast<double>(bits) : 0.0;
    return ok ? 1 : 0;
}

int ugc_text_to_float(const char* text, float* value) {
    uint64_t bits;
    const bool ok = compactValue(text, 8, &bits);
    *value = ok ? std::bit_cast<float>(static_cast<uint32_t>(bits)) : 0.0f;
    return ok ? 1 : 0;
}

// Dimension helpers.

int ugc_split_dims(const char* text, ugc_dim_item* items, int capacity) {
    if (!text) return 0;
    int count = 0;
    const char* start = text;
    for (;;) {
        const char* comma = std::strchr(start, ',');
        const char* stop = comma ? comma : start + std::strlen(start);
        const int length = static_cast<int>(stop - start);
        // An empty item counts when a comma ends it but not at the end of the text: "a,,b" has
        // three items, "a," has one and "" has none.
        if (comma || length > 0) {
            // Counting goes on beyond the capacity, so the result can exceed the items filled in.
            // A call with null items gives the number needed.
            if (items && count < capacity) {
                // The star is searched within this item alone and its position is relative to the
                // item: in "3*a,b" the first item has star 1 and the second, starting at 4, has
                // -1.
                const void* star = std::memchr(start, '*', static_cast<size_t>(length));
                items[count].start = static_cast<int>(start - text);
                items[count].star = star ? static_cast<int>(static_cast<const char*>(star) - start) : -1;
                items[count].length = length;
            }
            ++count;
        }
        if (!comma) break;
        start = comma + 1;
    }
    return count;
}

int64_t ugc_linear_index(const int32_t* dims, const int32_t* indexes, int n) {
    if (!dims || !indexes || n < 1) return 0;
    // The last index runs fastest and dims[0] is not used. With dimensions 2, 3, 4 and indexes 1,
    // 2, 3 the steps are 1, 3 * 1 + 2 = 5 and 4 * 5 + 3 = 23. The 64-bit start value makes the
    // products 64-bit as well. Indexes are not checked against their dimensions.
    int64_t i = indexes[0];
    for (int k = 1; k < n && k < 4; ++k)
        i = dims[k] * i + indexes[k];
    return i;
}

int ugc_parse_brackets(const char* text, int32_t* dims) {
    for (int i = 0; i < 4; ++i)
        dims[i] = 0;
    if (!text) return 0;
    const char* p = std::strchr(text, '[');
    if (!p) return 0;
    int n = 0;
    // Dimensions may share a bracket or have their own: "[2][3,4]" gives 2, 3, 4. A further
    // bracket must follow the closing one directly, or reading ends there.
    while (p && *p == '[' && n < 4) {
        ++p;
        for (;;) {
            char* after;
            const long v = std::strtol(p, &after, 10);
            // No number at this place, as in "[]", ends the bracket without storing a dimension.
            // The function still returns 1, which means that a bracket was found, not that it held
            // numbers.
            if (after == p) break;
            // The limit is tested again here because a single bracket can list more than four
            // numbers; the surplus is read and dropped.
            if (n < 4) dims[n++] = static_cast<int32_t>(v);
            p = after;
            while (*p == ' ')
                ++p;
            if (*p != ',') break;
            ++p;
        }
        p = std::strchr(p, ']');
        if (p) ++p;
    }
    return 1;
}

int64_t ugc_dims_product(const int32_t* dims) {
    // A zero marks the end of the dimensions in use: 2, 3, 0, 0 gives 6. With no dimensions the
    // product is 1, as for a single value.
    int64_t product = 1;
    for (int i = 0; i < 4 && dims[i] != 0; ++i)
        product *= dims[i];
    return product;
}

char* ugc_index_text(const int32_t* indexes, int n, char* text) {
    // Emptied first so that n = 0 gives an empty text. Four indexes of 11 characters with their
    // brackets need up to 53 characters including the terminator.
    text[0] = '\0';
    char* out = text;
    for (int i = 0; i < n && i < 4; ++i)
        out += std::sprintf(out, "[%d]", indexes[i]);
    return text;
}

int ugc_countdown(ugc_file* context, const char* text) {
    ugc_file* f = ugc_valid(context);
    if (!f) return -1;
    // A negative count means not started yet. Just then is the text looked at; later calls go on
    // from the count kept in the file, whatever text they pass.
    if (f->countdown < 0) {
        int start = 0;
        const char* star = text ? std::strchr(text, '*') : nullptr;
        if (star) {
            const char* p = star;
            // Walks back over the digits before the star, and atoi then stops at the star. For
            // "x3*" the start is 3, and without a star or digits it is 0.
            while (p > text && p[-1] >= '0' && p[-1] <= '9')
                --p;
            start = std::atoi(p);
        }
        f->countdown = start;
    }
    // The first call already counts, so a start of 3 returns 2, 1, 0 and then stays at 0. It does
    // not become negative here, so the text is not read again.
    if (f->countdown > 0) --f->countdown;
    return f->countdown;
}

int ugc_is_table_type(int type) {
    static const int kTypes[] = {1,  2,  3,  4,  5,  8,  9,  10, 11, 13, 14, 18, 19, 22,
                                 23, 24, 26, 28, 47, 49, 52, 54, 56, 58, 59, 60, 61, 62};
    for (int t : kTypes)
        if (t == type) return 1;
    return 0;
}

} // extern "C"
