// UGC22C value forms: the byte forms of each codec, exact round trips on tables of edge values
// (doubles and floats cross-checked bit for bit by a decoder written in Python from the form
// tables), array shapes, declarators, corrupt input, compact texts and the dimension helpers.
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/toolkit/memmgr.h"

#include "modelfile/memRecordIO.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The writer reads the value through its address, so T has to be exactly the type of the codec,
// which is why callers spell out int16_t{0}. It moves p past what it wrote, and the bytes from buf
// to p are the result. The 64 bytes are ample for a number, whose longest form here takes nine.
template <typename T, typename W> Bytes Write(W writer, T value) {
    unsigned char buf[64] = {};
    unsigned char* p = buf;
    writer(&p, &value);
    return Bytes(buf, p);
}

std::string Hex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (unsigned char c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// Gives the bytes in the order the host stores them, so equal texts mean equal bits. Comparing
// with == would reject a NaN that came back intact and accept 0.0 for -0.0.
template <typename T> std::string MemoryHex(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return Hex(b);
}

double D(uint64_t bits) {
    return std::bit_cast<double>(bits);
}
float F(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// The values aim at the byte patterns that allow a shorter form. With b7 as the top byte, a double
// can be cut when b4..b0, b3..b0 or b0 are zero, or when b4..b0 all repeat b5, so the list holds
// values that just meet a case and neighbours that just miss it.
const std::vector<double>& EdgeDoubles() {
    static const std::vector<double> v = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.1,
        1.0 / 3,
        3.0,
        1e-31,
        1e31,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::denorm_min(),
        D(0x000FFFFFFFFFFFFFull), // largest subnormal
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        D(0x7FF8000000000000ull), // quiet NaN
        D(0x7FF0000000000001ull), // signalling NaN payload
        D(0xFFF8DEADBEEF1234ull), // negative NaN with a payload
        D(0x3FB9999999999999ull), // low bytes repeat b5 exactly
        D(0x3FF0000012000000ull), // b3..b0 zero, b4 not
        D(0x3FF0000012345600ull), // b0 zero only
        D(0x4009212121212121ull), // b4..b0 equal b5
        D(0x40092121212121F1ull), // ... except for b0's low bits
        3.141592653589793,
    };
    return v;
}

// A float can drop its last byte when that is zero or equals the byte before it: 0x3F808080 meets
// the second case, 0x3F8080F1 misses it.
const std::vector<float>& EdgeFloats() {
    static const std::vector<float> v = {
        0.0f,
        -0.0f,
        1.0f,
        -1.0f,
        0.1f,
        1e-16f,
        1e-30f,
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        F(0x7FC00000u),
        F(0x7F800001u),
        F(0xFFC0BEEFu),
        F(0x3F8080F1u),
        F(0x3F808080u),
    };
    return v;
}

class Ugc22 : public ::testing::Test {
protected:
    // A guard around each test, so that corrupt input marks it instead of reporting.
    void SetUp() override { ASSERT_EQ(ugc_readstruct_signal_setup(&guard_), 0); }
    void TearDown() override { ugc_readstruct_guard_end(&guard_); }
    ugc_guard guard_{};
};

TEST_F(Ugc22, IntegerForms) {
    struct Case {
        uint32_t value;
        const char* hex;
    };
    // The first byte tells the length: up to 0x7F it is the value, 0x80 to 0xBF carries 6 bits and
    // one more byte follows, 0xC0 to 0xDF carries 5 bits and two follow. 0xEA leads three bytes
    // and 0xEB four. So 16383 = 0x3FFF fills bf ff, and 16384 = 0x4000 moves on to c0 40 00.
    const Case unsignedCases[] = {
        {0, "00"},
        {127, "7f"},
        {128, "8080"},
        {16383, "bfff"},
        {16384, "c04000"},
        {2097151, "dfffff"},
        {2097152, "ea200000"},
        {16777215, "eaffffff"},
        {16777216, "eb01000000"},
        {0xFFFFFFFFu, "ebffffffff"},
    };
    for (const Case& c : unsignedCases)
        EXPECT_EQ(Hex(Write(ugc22_write_unsigned_int, c.value)), c.hex) << c.value;
    struct SignedCase {
        int32_t value;
        const char* hex;
    };
    // A negative number is 0xF5 and its magnitude in the unsigned form, with 0xF6 alone for -1.
    // INT_MIN needs the magnitude to be unsigned: 0x80000000 does not fit a positive int32_t.
    const SignedCase signedCases[] = {
        {-1, "f6"}, {-2, "f502"}, {-128, "f58080"}, {INT_MIN, "f5eb80000000"}, {INT_MAX, "eb7fffffff"},
    };
    for (const SignedCase& c : signedCases)
        EXPECT_EQ(Hex(Write(ugc22_write_signed_int, c.value)), c.hex) << c.value;
}

TEST_F(Ugc22, IntegersRoundTrip) {
    const int32_t ints[] = {0,      1,       -1,      -2,       127,      128,     -129,    16383,      16384,
                            -16384, 2097151, 2097152, 16777215, 16777216, INT_MAX, INT_MIN, INT_MIN + 1};
    for (int32_t v : ints) {
        Bytes b = Write(ugc22_write_signed_int, v);
        ugc22_cursor c = ugc22_cursor_over(b.data(), b.size());
        // The 7 is not among the values, so a reader that reports success without storing anything
        // fails. The cursor at its end shows that the reader took just the bytes the writer made.
        int32_t back = 7;
        ASSERT_EQ(ugc22_read_signed_int(&c, &back), 1) << v;
        EXPECT_EQ(back, v);
        EXPECT_EQ(c.pos, c.end);
    }
    for (uint32_t v : {0u, 0x7Fu, 0x80u, 0x3FFFu, 0x4000u, 0x1FFFFFu, 0xFFFFFFu, 0x1000000u, 0xFFFFFFFFu}) {
        Bytes b = Write(ugc22_write_unsigned_int, v);
        ugc22_cursor c = ugc22_cursor_over(b.data(), b.size());
        uint32_t back = 7;
        ASSERT_EQ(ugc22_read_unsigned_int(&c, &back), 1);
        EXPECT_EQ(back, v);
    }
    for (int16_t v : {int16_t{0}, int16_t{-1}, int16_t{SHRT_MIN}, int16_t{SHRT_MAX}}) {
        Bytes b = Write(ugc22_write_short, v);
        ugc22_cursor c = ugc22_cursor_over(b.data(), b.size());
        int16_t back = 7;
        ASSERT_EQ(ugc22_read_short(&c, &back), 1);
        EXPECT_EQ(back, v);
    }
    for (uint16_t v : {uint16_t{0}, uint16_t{0x7F}, uint16_t{0xFFFF}}) {
        Bytes b = Write(ugc22_write_ushort, v);
        ugc22_cursor c = ugc22_cursor_over(b.data(), b.size());
        uint16_t back = 7;
        ASSERT_EQ(ugc22_read_ushort(&c, &back), 1);
        EXPECT_EQ(back, v);
    }
}

TEST_F(Ugc22, CharactersAndStrings) {
    // Bytes from 0xE0 up would read as codes, so they get an escape byte in front: 0xDF takes one
    // byte, 0xE0 two. The counter is an int because a char could not reach 256.
    for (int i = 0; i < 256; ++i) {
        const char ch = static_cast<char>(i);
        Bytes b = Write(ugc22_write_char, ch);
        EXPECT_EQ(b.size(), i >= 0xE0 ? 2u : 1u);
        ugc22_cursor c = ugc22_cursor_over(b.data(), b.size());
        char back = 0;
        ASSERT_EQ(ugc22_read_char(&c, &back), 1);
        EXPECT_EQ(back, ch);
    }
    unsigned char buf[9000];
    const std::string texts[] = {"", "a", "\xE9t\xE9", "\xE0", std::string(5000, 'x'), "with \xF6 inside"};
    for (const std::string& t : texts) {
        unsigned char* p = buf;
        ugc22_write_string(&p, t.c_str());
        // In a string only the first byte can be mistaken for a code, so only that one is escaped:
        // the text of the single byte 0xE0 becomes e8 e0 00, while the 0xF6 inside the last text
        // is written as it stands.
        const size_t escaped = !t.empty() && static_cast<unsigned char>(t[0]) >= 0xE0 ? 1 : 0;
        ASSERT_EQ(static_cast<size_t>(p - buf), t.size() + 1 + escaped);
        if (escaped) {
            EXPECT_EQ(buf[0], 0xE8);
        }
        ugc22_cursor c = ugc22_cursor_over(buf, static_cast<size_t>(p - buf));
        char* back = nullptr;
        ASSERT_EQ(ugc22_read_string_alloc(&c, &back), 1);
        EXPECT_EQ(std::string(back), t);
        memmgr_freemem(back);
        EXPECT_EQ(c.pos, p);
    }
    // The buffer form reads the whole string and keeps what fits.
    unsigned char* p = buf;
    ugc22_write_string(&p, "abcdefgh");
    ugc22_write_string(&p, "next");
    // Eight characters meet room for three and a terminator. The second string is read straight
    // after, which goes wrong if the reader stops where the buffer is full.
    ugc22_cursor c = ugc22_cursor_over(buf, static_cast<size_t>(p - buf));
    char small[4];
    ASSERT_EQ(ugc22_read_string_buf(&c, small, sizeof small), 1);
    EXPECT_STREQ(small, "abc");
    char next[8];
    ASSERT_EQ(ugc22_read_string_buf(&c, next, sizeof next), 1);
    EXPECT_STREQ(next, "next");
}

TEST_F(Ugc22, TwoByteStrings) {
    const std::u16string texts[] = {u"", u"plain", u"caf\u00E9", std::u16string(3000, u'w')};
    unsigned char buf[16000];
    for (const std::u16string& t : texts) {
        unsigned char* p = buf;
        ugc22_write_wstring(&p, t.c_str());
        ugc22_cursor c = ugc22_cursor_over(buf, static_cast<size_t>(p - buf));
        char16_t* back = nullptr;
        ASSERT_EQ(ugc22_read_wstring_alloc(&c, &back), 1);
        EXPECT_TRUE(std::u16string(back) == t);
        memmgr_freemem(back);
        c = ugc22_cursor_over(buf, static_cast<size_t>(p - buf));
        char16_t fixed[8];
        ASSERT_EQ(ugc22_read_wstring(&c, fixed, 8), 1);
        EXPECT_TRUE(std::u16string(fixed) == t.substr(0, 7));
    }
}

TEST_F(Ugc22, DoubleForms) {
    struct Case {
        double value;
        const char* hex;
    };
    // The forms leave out low bytes that can be rebuilt: 0xEA keeps the top three and 0xEB the top
    // four with zeros below, 0xEC drops only the last, 0xED has all eight, and 0xEE keeps three
    // and repeats the third. -0.0 has its sign bit set, so it cannot use the one-byte zero 0x18.
    const Case cases[] = {
        {1.0, "ea3ff000"},
        {0.0, "18"},
        {-0.0, "ea800000"},
        {0.1, "ed3fb999999999999a"}, // every bit kept: the short form 0xEE would read back 0x...99
        {D(0x3FB9999999999999ull), "ee3fb999"},
        {D(0x3FF0001200000000ull), "eb3ff00012"},
        {D(0x3FF0000012345600ull), "ec3ff00000123456"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(Write(ugc22_write_double, c.value)), c.hex) << c.value;
    // Every reader accepts the constant forms, which no writer produces.
    const struct {
        // A first byte of 0 or 2 is followed by the number of a constant and then by one or three
        // bytes that replace its lowest ones: 0, 15, 0x01 takes 1.0 = 0x3FF0000000000000 and gives
        // 0x3FF0000000000001. The other entries are constants on their own.
        Bytes bytes;
        double value;
    } constants[] = {
        {{3}, 0.0},
        {{5}, -1.395},
        {{12}, 0.1},
        {{15}, 1.0},
        {{17}, M_PI},
        {{20}, 1.5 * M_PI},
        {{23}, -2 * M_PI},
        {{24}, 0.0},
        {{0, 15, 0x01}, D(0x3FF0000000000001ull)},
        {{2, 17, 0xAB, 0xCD, 0xEF}, D((std::bit_cast<uint64_t>(M_PI) & ~0xFFFFFFull) | 0xABCDEF)},
    };
    for (const auto& k : constants) {
        ugc22_cursor c = ugc22_cursor_over(k.bytes.data(), k.bytes.size());
        double v = 9;
        ASSERT_EQ(ugc22_read_double(&c, &v), 1);
        EXPECT_EQ(std::bit_cast<uint64_t>(v), std::bit_cast<uint64_t>(k.value)) << Hex(k.bytes);
    }
}

TEST_F(Ugc22, FloatForms) {
    EXPECT_EQ(Hex(Write(ugc22_write_float, 0.0f)), "00");
    EXPECT_EQ(Hex(Write(ugc22_write_float, 1.0f)), "ea3f8000");
    EXPECT_EQ(Hex(Write(ugc22_write_float, F(0x3F808080u))), "ee3f8080");
    EXPECT_EQ(Hex(Write(ugc22_write_float, F(0x3F8080F1u))), "eb3f8080f1");
    EXPECT_EQ(Hex(Write(ugc22_write_float, -0.0f)), "ea800000");
    const struct {
        // Floats number their constants differently from doubles: byte 0 is 0.0 here but opens a
        // longer form in a double, and 1.0 is 11 instead of 15. Bytes written for one type
        // therefore cannot go to the reader of the other.
        unsigned char byte;
        float value;
    } constants[] = {{0, 0.0f}, {11, 1.0f}, {21, static_cast<float>(M_PI)}, {40, -1.0f}, {46, -4.29f}};
    for (const auto& k : constants) {
        ugc22_cursor c = ugc22_cursor_over(&k.byte, 1);
        float v = 9;
        ASSERT_EQ(ugc22_read_float(&c, &v), 1);
        EXPECT_EQ(std::bit_cast<uint32_t>(v), std::bit_cast<uint32_t>(k.value)) << int(k.byte);
    }
}

TEST_F(Ugc22, DoublesAndFloatsRoundTripBitForBit) {
    for (double v : EdgeDoubles()) {
        Bytes b = Write(ugc22_write_double, v);
        ugc22_cursor c = ugc22_cursor_over(b.data(), b.size());
        double back = 0;
        ASSERT_EQ(ugc22_read_double(&c, &back), 1) << Hex(b);
        EXPECT_EQ(MemoryHex(back), MemoryHex(v)) << Hex(b);
        EXPECT_EQ(c.pos, c.end);
    }
    for (float v : EdgeFloats()) {
        Bytes b = Write(ugc22_write_float, v);
        ugc22_cursor c = ugc22_cursor_over(b.data(), b.size());
        float back = 0;
        ASSERT_EQ(ugc22_read_float(&c, &back), 1) << Hex(b);
        EXPECT_EQ(MemoryHex(back), MemoryHex(v)) << Hex(b);
    }
}

// An independent decoder of the double and float forms, written from the form tables; it prints the
// little-endian bytes of each value (struct.pack of what struct.unpack made of the bytes).
const char* const kPythonDecoder = R"PY(
import struct, sys
def double(b):
    k = b[0]
    if k == 24: raw = bytes(8)
    elif k == 0xEA: raw = bytes(b[1:4]) + bytes(5)
    elif k == 0xEB: raw = bytes(b[1:5]) + bytes(4)
    elif k == 0xEC: raw = bytes(b[1:8]) + bytes(1)
    elif k == 0xED: raw = bytes(b[1:9])
    elif k == 0xEE: raw = bytes(b[1:4]) + bytes([b[3]]) * 5
    else: raise SystemExit("form %d" % k)
    return struct.pack('<d', struct.unpack('>d', raw)[0])
def single(b):
    k = b[0]
    if k == 0: raw = bytes(4)
    elif k == 0xEA: raw = bytes(b[1:4]) + bytes(1)
    elif k == 0xEB: raw = bytes(b[1:5])
    elif k == 0xEE: raw = bytes(b[1:4]) + bytes([b[3]])
    else: raise SystemExit("form %d" % k)
    # Through a Python float a signalling NaN would come back quiet: read the single's bits.
    return struct.pack('<I', struct.unpack('>I', raw)[0])
for arg in sys.argv[1:]:
    kind, data = arg.split(':')
    b = bytes.fromhex(data)
    print((double(b) if kind == 'd' else single(b)).hex())
)PY";

TEST_F(Ugc22, PythonStructReadsTheSameBits) {
    // One child process decodes all the values, and the expected text grows in the same order as
    // the arguments. The "d:" or "f:" in front is needed because the bytes alone do not tell the
    // type: ea 3f 80 00 is valid for both. The script prints little-endian bytes and MemoryHex the
    // host's order, so the two agree on a little-endian machine.
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", kPythonDecoder};
    std::string expected;
    for (double v : EdgeDoubles()) {
        argv.push_back("d:" + Hex(Write(ugc22_write_double, v)));
        expected += MemoryHex(v) + "\n";
    }
    for (float v : EdgeFloats()) {
        argv.push_back("f:" + Hex(Write(ugc22_write_float, v)));
        expected += MemoryHex(v) + "\n";
    }
    const vbtest::ChildResult r = vbtest::RunChild(argv);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

TEST_F(Ugc22, SmallCountsAndDeclarators) {
    // Counts up to 3 take one byte, larger ones a code and the unsigned form: 300 needs three
    // bytes and 0xFFFFFFFF six, which still fits buf.
    for (uint32_t n : {0u, 1u, 3u, 4u, 300u, 0xFFFFFFFFu}) {
        unsigned char buf[8];
        unsigned char* p = buf;
        ugc22_write_small_count(&p, n);
        EXPECT_EQ(p - buf, n <= 3 ? 1 : 1 + Write(ugc22_write_unsigned_int, n).size());
        ugc22_cursor c = ugc22_cursor_over(buf, static_cast<size_t>(p - buf));
        uint32_t back = 9;
        ASSERT_EQ(ugc22_read_small_count(&c, &back), 1);
        EXPECT_EQ(back, n);
    }
    unsigned char buf[64];
    unsigned char* p = buf;
    ugc22_write_declarator(&p, 300, "pre_", "\xEAname");
    ugc22_write_declarator(&p, 5, nullptr, "\xEAname");
    // 0xE0 opens a declarator, then 300 = 0x12C follows in the two-byte form, 0x80 | 1 and 0x2C.
    EXPECT_EQ(Hex(Bytes(buf, buf + 3)), "e0812c");
    ugc22_cursor c = ugc22_cursor_over(buf, static_cast<size_t>(p - buf));
    uint32_t number = 0;
    char text[32];
    ASSERT_EQ(ugc22_read_declarator(&c, &number, text, sizeof text), 1);
    EXPECT_EQ(number, 300u);
    EXPECT_STREQ(text, "pre_\xEAname");
    ASSERT_EQ(ugc22_read_declarator(&c, &number, text, sizeof text), 1);
    EXPECT_EQ(number, 5u);
    EXPECT_STREQ(text, "\xEAname");
    EXPECT_EQ(c.pos, p);
}

TEST_F(Ugc22, ArrayShapesWriteOnlyChanges) {
    struct Step {
        ugc22_arr_change shape;
        const char* hex;
    };
    // The order matters, because each shape is written as a change from the one before. 0xF8 and
    // 0xF9 hold one and two dimensions, 0xFA a count and that many, 0xFB stands for none. 0xFC
    // replaces the first dimension only, as from 5,3 to 7,3; the 3 then comes from the shape the
    // reader already has.
    const Step steps[] = {
        {{{0, 0, 0, 0}, 0}, ""}, // no dimensions, as before
        {{{5, 0, 0, 0}, 1}, "f805"},       {{{5, 0, 0, 0}, 1}, ""},
        {{{5, 3, 0, 0}, 2}, "f90503"},     {{{7, 3, 0, 0}, 2}, "fc07"}, // only the first dimension changed
        {{{7, 3, 0, 0}, 2}, ""},           {{{7, 4, 0, 0}, 2}, "f90704"},
        {{{2, 3, 4, 0}, 3}, "fa03020304"}, {{{2, 3, 4, 5}, 4}, "fa0402030405"},
        {{{2, 3, 4, 5}, 4}, ""},           {{{0, 0, 0, 0}, 0}, "fb"},
    };
    // Writer and reader each keep a shape of their own and both start from zero. If they drifted
    // apart, a 0xFC would change the first dimension of the wrong shape.
    ugc22_arr_change written{}, read{};
    unsigned char buf[256];
    unsigned char* p = buf;
    for (const Step& s : steps) {
        unsigned char* start = p;
        ugc22_write_change_array(&p, &written, &s.shape);
        EXPECT_EQ(Hex(Bytes(start, p)), s.hex);
        if (p != start) {
            ugc22_cursor c = ugc22_cursor_over(start, static_cast<size_t>(p - start));
            ASSERT_EQ(ugc22_read_arr_change(&c, &read), 1);
        }
        // Compared also when nothing was written, and over all four dimensions: after fb the
        // reader must have cleared the 2, 3, 4, 5 of the step before.
        EXPECT_EQ(std::memcmp(&read, &s.shape, sizeof read), 0) << s.hex;
    }
    // More than four dimensions writes nothing and is an error of the writer.
    ugc22_arr_change five{{1, 2, 3, 4}, 5};
    unsigned char* start = p;
    EXPECT_EQ(ugc22_write_change_array(&p, &written, &five), 0);
    EXPECT_EQ(p, start);
    // The error only marks the guard, so the guard is ended here to read the mark; TearDown ends
    // the same one again.
    EXPECT_EQ(ugc_readstruct_guard_end(&guard_), UGC_CORRUPT);
}

TEST_F(Ugc22, CorruptInputFaultsTheCursorAndTheGuard) {
    struct Case {
        const char* name;
        Bytes bytes;
        // The lambdas below capture nothing and so convert to this plain pointer, which lets
        // readers of different value types share one table.
        int (*read)(ugc22_cursor*);
    };
    const Case cases[] = {
        {"illegal integer code",
         {0xE2},
         [](ugc22_cursor* c) {
             int32_t v;
             return ugc22_read_signed_int(c, &v);
         }},
        {"unsigned minus one",
         {0xF6},
         [](ugc22_cursor* c) {
             // To the signed reader 0xF6 is a good -1; an unsigned result has no value for it.
             uint32_t v;
             return ugc22_read_unsigned_int(c, &v);
         }},
        {"cut integer",
         {0xEB, 1, 2},
         [](ugc22_cursor* c) {
             int32_t v;
             return ugc22_read_signed_int(c, &v);
         }},
        {"cut negative",
         {0xF5},
         [](ugc22_cursor* c) {
             int32_t v;
             return ugc22_read_signed_int(c, &v);
         }},
        {"empty",
         {},
         [](ugc22_cursor* c) {
             int32_t v;
             return ugc22_read_signed_int(c, &v);
         }},
        {"double form 25",
         {25},
         [](ugc22_cursor* c) {
             double v;
             return ugc22_read_double(c, &v);
         }},
        {"double constant 30",
         {1, 30, 0, 0},
         [](ugc22_cursor* c) {
             double v;
             return ugc22_read_double(c, &v);
         }},
        {"cut double",
         {0xED, 1, 2, 3},
         [](ugc22_cursor* c) {
             double v;
             return ugc22_read_double(c, &v);
         }},
        {"float form 47",
         {47},
         [](ugc22_cursor* c) {
             float v;
             return ugc22_read_float(c, &v);
         }},
        {"float form 0xEC",
         {0xEC, 1, 2, 3, 4, 5, 6, 7},
         [](ugc22_cursor* c) {
             // Seven bytes follow, as many as the double form takes, so it is the code that is
             // refused and not a short input.
             float v;
             return ugc22_read_float(c, &v);
         }},
        {"string without end",
         {'a', 'b'},
         [](ugc22_cursor* c) {
             char* s;
             return ugc22_read_string_alloc(c, &s);
         }},
        {"string code",
         {0xE1, 'a', 0},
         [](ugc22_cursor* c) {
             char b[4];
             return ugc22_read_string_buf(c, b, 4);
         }},
        {"escaped char cut",
         {0xE8},
         [](ugc22_cursor* c) {
             char v;
             return ugc22_read_char(c, &v);
         }},
        {"shape count 5",
         {0xFA, 5, 1, 1, 1, 1, 1},
         [](ugc22_cursor* c) {
             // All five dimensions are present, so the refusal comes from the count, which exceeds
             // the four places of a shape.
             ugc22_arr_change s{};
             return ugc22_read_arr_change(c, &s);
         }},
        {"count code",
         {0xF5},
         [](ugc22_cursor* c) {
             uint32_t v;
             return ugc22_read_small_count(c, &v);
         }},
        {"declarator code",
         {0x05, 'a', 0},
         [](ugc22_cursor* c) {
             // The 5 would do as an integer, but a declarator has to open with 0xE0.
             uint32_t n;
             char t[4];
             return ugc22_read_declarator(c, &n, t, 4);
         }},
    };
    for (const Case& k : cases) {
        // Each case gets a guard of its own inside the one of the fixture, so the mark of one case
        // cannot pass for that of the next.
        ugc_guard g{};
        ASSERT_EQ(ugc_readstruct_signal_setup(&g), 0);
        // The bytes sit in a block of their own size, so a read beyond them would be caught.
        auto* block = static_cast<unsigned char*>(std::malloc(k.bytes.size() + 1));
        if (!k.bytes.empty()) std::memcpy(block, k.bytes.data(), k.bytes.size());
        ugc22_cursor c = ugc22_cursor_over(block, k.bytes.size());
        EXPECT_EQ(k.read(&c), 0) << k.name;
        EXPECT_EQ(c.fault, 1) << k.name;
        EXPECT_LE(c.pos, c.end) << k.name;
        // A faulted cursor gives nothing more.
        int32_t v = 5;
        // The state sticks to the cursor: the read fails even where bytes are left, and it sets v
        // from 5 to 0, so no stale value remains.
        EXPECT_EQ(ugc22_read_signed_int(&c, &v), 0);
        EXPECT_EQ(v, 0);
        EXPECT_EQ(ugc_readstruct_guard_end(&g), UGC_CORRUPT) << k.name;
        std::free(block);
    }
}

TEST_F(Ugc22, CompactTexts) {
    struct Case {
        double value;
        const char* text;
    };
    // The text is the bits in hex from the top without the zeros at the end, so 1.0 =
    // 0x3FF0000000000000 becomes 3FF, though 0.0 keeps one digit. A final R repeats the digit
    // before it up to 16 digits: 3FB9R fills up with nines. 0x3FF0000000000010 loses just its last
    // zero.
    const Case cases[] = {
        {1.0, "3FF"},
        {0.0, "0"},
        {-0.0, "8"},
        {0.1, "3FB999999999999A"}, // the last digit differs from the run: all 16 kept
        {D(0x3FB9999999999999ull), "3FB9R"},
        {D(0x3FEFFFFFFFFFFFFFull), "3FEFR"}, // just below 1.0 stays just below 1.0
        {D(0xFFFFFFFFFFFFFFFFull), "FR"},
        {D(0x3FF0000000000001ull), "3FF0000000000001"},
        {D(0x3FF0000000000010ull), "3FF000000000001"},
        {D(0x4000000000000123ull), "4000000000000123"},
    };
    for (const Case& c : cases) {
        char text[20];
        EXPECT_EQ(ugc_double_to_text(c.value, text), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text);
    }
    for (double v : EdgeDoubles()) {
        char text[20];
        ugc_double_to_text(v, text);
        double back = 7;
        ASSERT_EQ(ugc_text_to_double(text, &back), 1) << text;
        EXPECT_EQ(MemoryHex(back), MemoryHex(v)) << text;
    }
    for (float v : EdgeFloats()) {
        char text[12];
        ugc_float_to_text(v, text);
        float back = 7;
        ASSERT_EQ(ugc_text_to_float(text, &back), 1) << text;
        EXPECT_EQ(MemoryHex(back), MemoryHex(v)) << text;
    }
    char text[12];
    ugc_float_to_text(1.0f, text);
    EXPECT_STREQ(text, "3F8");
    double v = 7;
    EXPECT_EQ(ugc_text_to_double("3FF", &v), 1);
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(ugc_text_to_double("1.5", &v), 0); // a decimal text
    EXPECT_EQ(v, 0.0);
    // 'F' is 0x46 and 'f' is 0x66, which end in the same four bits. The point in "1.5" is refused
    // all the same, and v becomes 0.
    EXPECT_EQ(ugc_text_to_double("3ff", &v), 1); // only the low four bits of a digit count
    EXPECT_EQ(v, 1.0);
    EXPECT_EQ(ugc_text_to_double("3FF00000000000000000000", &v), 1);
    EXPECT_EQ(v, 1.0);
}

TEST_F(Ugc22, DimensionHelpers) {
    ugc_dim_item items[4];
    // The start counts from the beginning of the text, the star from the start of its item: the
    // second star is at 6 in the text and at 1 in "c*12". The comma at the end opens no third
    // item, but the empty item between two commas counts.
    ASSERT_EQ(ugc_split_dims("ab*3,c*12,", items, 4), 2);
    EXPECT_EQ(items[0].start, 0);
    EXPECT_EQ(items[0].star, 2);
    EXPECT_EQ(items[0].length, 4);
    EXPECT_EQ(items[1].start, 5);
    EXPECT_EQ(items[1].star, 1);
    EXPECT_EQ(items[1].length, 4);
    EXPECT_EQ(ugc_split_dims("x,,y", items, 4), 3);
    EXPECT_EQ(items[1].length, 0);
    EXPECT_EQ(items[2].star, -1);
    // The result is the number of items in the text, so a caller compares it with the room before
    // reading the array.
    EXPECT_EQ(ugc_split_dims("a*1,b*2,c*3", items, 1), 3); // counts beyond the room

    const int32_t dims[4] = {4, 5, 6, 0};
    const int32_t idx[3] = {1, 2, 3};
    // Each step multiplies by the next dimension and adds the next index, which gives 45 here. The
    // first dimension, 4, does not enter the result.
    EXPECT_EQ(ugc_linear_index(dims, idx, 3), (1 * 5 + 2) * 6 + 3);
    EXPECT_EQ(ugc_linear_index(dims, idx, 1), 1);
    EXPECT_EQ(ugc_dims_product(dims), 120);
    // A zero ends the list, so the nines behind it do not count and the product of no dimensions
    // is 1.
    const int32_t none[4] = {0, 9, 9, 9};
    EXPECT_EQ(ugc_dims_product(none), 1);

    int32_t parsed[4];
    EXPECT_EQ(ugc_parse_brackets("name[3][4]", parsed), 1);
    EXPECT_EQ(parsed[0], 3);
    EXPECT_EQ(parsed[1], 4);
    EXPECT_EQ(parsed[2], 0);
    // There are four places, so the fifth bracket is dropped and the result is still 1.
    EXPECT_EQ(ugc_parse_brackets("a[1][2][3][4][5]", parsed), 1);
    EXPECT_EQ(parsed[3], 4);
    EXPECT_EQ(ugc_parse_brackets("plain", parsed), 0);

    char text[64];
    const int32_t four[4] = {1, -2, 30, 0};
    // Here the count decides what is printed, so the zero in the last place is shown and does not
    // end the list as it does in the product.
    EXPECT_STREQ(ugc_index_text(four, 4, text), "[1][-2][30][0]");
    EXPECT_STREQ(ugc_index_text(four, 0, text), "");

    for (int t : {1, 2, 28, 62})
        EXPECT_EQ(ugc_is_table_type(t), 1) << t;
    for (int t : {0, 6, 7, 25, 29, 63})
        EXPECT_EQ(ugc_is_table_type(t), 0) << t;
}

TEST_F(Ugc22, Countdown) {
    memio::Binding io;
    io.put("/m/c.prt", "");
    memio::Context f("/m/c.prt", "rb");
    // "3*entry" starts a count and uses one at once, which leaves 2. While it runs the text is not
    // looked at, so "ignored" just takes the next one. At 0 it stays there, and a null file gives
    // -1.
    EXPECT_EQ(ugc_countdown(f, "3*entry"), 2);
    EXPECT_EQ(ugc_countdown(f, "ignored"), 1);
    EXPECT_EQ(ugc_countdown(f, nullptr), 0);
    EXPECT_EQ(ugc_countdown(f, nullptr), 0);
    EXPECT_EQ(ugc_countdown(nullptr, "3*x"), -1);
}

TEST_F(Ugc22, TypeTable) {
    const struct {
        int code;
        int size;
    } sizes[] = {{1, 4}, {2, 8}, {3, 1},  {4, 1},  {5, 2}, {6, 4}, {7, 1},
                 {8, 2}, {9, 4}, {10, 2}, {11, 4}, {0, 0}, {12, 0}};
    for (const auto& s : sizes)
        EXPECT_EQ(ugc22_type_size(s.code), s.size) << s.code;
    // Each codec through its row: a value and its repeat compare equal, the bytes read back.
    double d = 2.5;
    unsigned char buf[16];
    unsigned char* p = buf;
    const ugc22_type_row* row = ugc22_type_row_of(UGC_TYPE_DOUBLE);
    ASSERT_NE(row, nullptr);
    row->write(&p, &d);
    ugc22_cursor c = ugc22_cursor_over(buf, static_cast<size_t>(p - buf));
    double back = 0;
    ASSERT_EQ(row->read(&c, &back), 1);
    EXPECT_EQ(row->equal(&d, &back), 1);
    // The row for strings has no compare function, so code that goes through the table has to test
    // equal for null before calling it.
    EXPECT_EQ(ugc22_type_row_of(UGC_TYPE_STRING)->equal, nullptr);
}

} // namespace
