// The three codecs: the network encoding byte for byte, round trips, short reads and bad lengths.
#include "vbase/toolkit/btkDataCodec.h"
#include "vbase/toolkit/btkString.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Takes ints so that values such as 0xff can be listed without a narrowing error. Zero bytes are
// kept, which a plain string literal would cut off.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b)
        s.push_back(char(v));
    return s;
}

std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps the index in range: byte 0xff gives 15 and 15, "ff", where a signed
    // char would shift to a negative index.
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

btkDataCodec& Net() {
    return *btkDataCodec::Network();
}

TEST(Codecs, SingletonsAndBinaryFlags) {
    EXPECT_EQ(btkDataCodec::Text(), btkDataCodec::Text());
    EXPECT_EQ(btkDataCodec::Network(), btkDataCodec::Network());
    // The two must be distinct objects even on a big-endian host, where their integers have the
    // same bytes.
    EXPECT_NE(btkDataCodec::Native(), btkDataCodec::Network());
    EXPECT_EQ(btkDataCodec::Text()->binary, 0);
    EXPECT_EQ(btkDataCodec::Native()->binary, 1);
    EXPECT_EQ(btkDataCodec::Network()->binary, 1);
    EXPECT_NE(dynamic_cast<btkNetworkCodec*>(btkDataCodec::Network()), nullptr);
    EXPECT_EQ(static_cast<btkNetworkCodec*>(btkDataCodec::Network())->HostIsNetworkOrder(),
              std::endian::native == std::endian::big);
}

TEST(NetworkCodec, IntegersByteForByte) {
    const struct {
        int32_t v;
        const char* hex;
    } cases[] = {{0, "00000000"},          {1, "00000001"},         {-1, "ffffffff"},
                 {0x01020304, "01020304"}, {INT32_MAX, "7fffffff"}, {INT32_MIN, "80000000"}};
    // Each case writes and reads through one stringbuf. Looking at str() does not move the read
    // position, so the read still starts at the first byte written.
    for (const auto& c : cases) {
        std::stringbuf buf;
        ASSERT_EQ(Net().WriteInt(c.v, &buf), 0);
        EXPECT_EQ(Hex(buf.str()), c.hex) << c.v;
        // 7 is none of the cases, so a read that reports success without storing anything is
        // caught.
        int32_t back = 7;
        EXPECT_EQ(Net().ReadInt(&back, &buf), 0);
        EXPECT_EQ(back, c.v);
        EXPECT_EQ(Net().IntSize(c.v), 4);
    }
}

// The expected text is the IEEE 754 pattern, high byte first. For 1.0 the sign is 0, the biased
// exponent 1023 (3ff) and the fraction 0, hence 3ff0000000000000.
TEST(NetworkCodec, DoublesByteForByteAndBitForBit) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double v;
        const char* hex;
    } cases[] = {
        {1.0, "3ff0000000000000"},
        {-2.0, "c000000000000000"},
        {0.0, "0000000000000000"},
        {-0.0, "8000000000000000"},
        {INFINITY, "7ff0000000000000"},
        {-INFINITY, "fff0000000000000"},
        {nan, "7ff8000000000000"},
        {std::bit_cast<double>(uint64_t(0xfff0000000000123)), "fff0000000000123"}, // NaN payload
        {std::numeric_limits<double>::denorm_min(), "0000000000000001"},
        {DBL_MAX, "7fefffffffffffff"},
        {0.1, "3fb999999999999a"},
    };
    for (const auto& c : cases) {
        std::stringbuf buf;
        ASSERT_EQ(Net().WriteDouble(c.v, &buf), 0);
        EXPECT_EQ(Hex(buf.str()), c.hex);
        double back = 5;
        EXPECT_EQ(Net().ReadDouble(&back, &buf), 0);
        // Compares bits, not values: a NaN is unequal to itself, and -0.0 equals 0.0, so a plain
        // comparison would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.v)) << c.hex;
    }
}

// The prefix is a four-byte length, high byte first, without a terminator: 300 is 1 * 256 + 44, so
// its bytes are 0, 0, 1, 44.
TEST(NetworkCodec, StringsAsLengthAndBytes) {
    const struct {
        std::string text;
        std::string wire;
    } cases[] = {
        {"", Bytes({0, 0, 0, 0})},
        {"abc", Bytes({0, 0, 0, 3, 'a', 'b', 'c'})},
        {std::string(300, 'x'), Bytes({0, 0, 1, 44}) + std::string(300, 'x')},
    };
    for (const auto& c : cases) {
        std::stringbuf buf;
        ASSERT_EQ(Net().WriteString(c.text.c_str(), &buf), 0);
        EXPECT_EQ(buf.str(), c.wire);
        // StringSize includes the prefix: "abc" takes 4 + 3 = 7 bytes.
        EXPECT_EQ(Net().StringSize(c.text.c_str()), int(c.wire.size()));
        // The old content makes the empty case meaningful: reading a zero length has to clear the
        // target.
        btkString back("old");
        EXPECT_EQ(Net().ReadString(&back, &buf, 0), 0);
        EXPECT_EQ(std::string(back.Text()), c.text);
    }
    // Every byte value comes back as it was sent, whatever the local character set makes of it.
    std::string all;
    // Starts at 1 because WriteString is given a C string, which a zero byte would end.
    for (int c = 1; c < 256; ++c)
        all.push_back(char(c));
    std::stringbuf allBuf;
    ASSERT_EQ(Net().WriteString(all.c_str(), &allBuf), 0);
    btkString allBack;
    EXPECT_EQ(Net().ReadString(&allBack, &allBuf, 0), 0);
    EXPECT_EQ(std::string(allBack.Text()), all);
    std::stringbuf accented;
    ASSERT_EQ(Net().WriteString("caf\xc3\xa9", &accented), 0);
    EXPECT_EQ(Net().ReadString(&allBack, &accented, 0), 0);
    EXPECT_EQ(allBack, "caf\xc3\xa9");
    // A received text ends at its first NUL; the bytes after it are consumed with it.
    std::stringbuf nul(Bytes({0, 0, 0, 4, 'a', 0, 'b', 'c', 0x7f}));
    // The length 4 covers 'a', the NUL, 'b' and 'c'; 0x7f stands for whatever follows in the
    // stream.
    btkString s;
    EXPECT_EQ(Net().ReadString(&s, &nul, 0), 0);
    EXPECT_EQ(s, "a");
    // sgetc looks without consuming. Finding 0x7f shows that the read passed over the whole
    // declared length, so the next value would start in the right place.
    EXPECT_EQ(nul.sgetc(), 0x7f);
}

// A read that cannot be completed returns 2 and leaves the caller's variable alone, so callers may
// preset a default.
TEST(NetworkCodec, ShortReadsAndBadLengthsLeaveTheValue) {
    const struct {
        std::string wire;
        const char* what;
    } strings[] = {
        {Bytes({0, 0}), "length cut"},
        {Bytes({0, 0, 0, 5, 'a', 'b'}), "body cut"},
        {Bytes({0xff, 0xff, 0xff, 0xff, 'a'}), "negative length"},
        {Bytes({0x80, 0, 0, 0}), "most negative length"},
        {Bytes({0x7f, 0xff, 0xff, 0xff, 'a', 'b'}), "huge length"},
        {Bytes({0x04, 0, 0, 1}) + std::string(1000, 'z'), "beyond the limit"},
    };
    // In the cases with a whole prefix, the declared length is negative or larger than the bytes
    // that follow. The last one declares 0x04000001, which is 67108865, with only 1000 bytes
    // behind it.
    for (const auto& c : strings) {
        std::stringbuf buf(c.wire);
        btkString s("kept");
        EXPECT_EQ(Net().ReadString(&s, &buf, 0), 2) << c.what;
        EXPECT_EQ(s, "kept") << c.what;
    }
    // One byte too few for an integer, one too few for a double, and nothing at all for a single
    // byte.
    std::stringbuf three(Bytes({1, 2, 3})), seven(Bytes({1, 2, 3, 4, 5, 6, 7})), none;
    int32_t i = 9;
    double d = 9;
    uint8_t b = 9;
    EXPECT_EQ(Net().ReadInt(&i, &three), 2);
    EXPECT_EQ(Net().ReadDouble(&d, &seven), 2);
    EXPECT_EQ(Net().ReadByte(&b, &none), 2);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(d, 9);
    EXPECT_EQ(b, 9);
}

// A sink that takes at most a few bytes.
struct TightSink : std::streambuf {
    explicit TightSink(int room) : room_(room) {}
    // The sink sets no put area, so sputc and the default sputn hand their bytes to this method
    // one by one, and room_ counts them exactly. Returning eof is how a stream buffer refuses a
    // byte.
    int_type overflow(int_type c) override {
        if (room_ <= 0 || c == traits_type::eof()) return traits_type::eof();
        --room_;
        taken += char(c);
        return c;
    }
    int room_;
    std::string taken;
};

TEST(Codecs, ShortWritesAreReported) {
    // A refused write gives 3 from each codec. Two bytes are too few in every encoding: the binary
    // ones need four for an integer, and the text one needs six digits for 123456.
    for (btkDataCodec* codec : {btkDataCodec::Network(), btkDataCodec::Native(), btkDataCodec::Text()}) {
        TightSink sink(2);
        EXPECT_EQ(codec->WriteInt(123456, &sink), 3);
        TightSink sink2(2);
        EXPECT_EQ(codec->WriteString("abcdef", &sink2), 3);
        TightSink sink3(0);
        EXPECT_EQ(codec->WriteByte('x', &sink3), 3);
        TightSink sink4(3);
        EXPECT_EQ(codec->WriteBlock("abcd", 4, &sink4), 3);
        EXPECT_EQ(codec->WriteBlock("abc", 3, &sink4), 3); // the one byte left is not enough
    }
}

TEST(NativeCodec, HostOrderRoundTrip) {
    btkDataCodec& n = *btkDataCodec::Native();
    std::stringbuf buf;
    ASSERT_EQ(n.WriteString("hello", &buf), 0);
    ASSERT_EQ(n.WriteInt(-2, &buf), 0);
    ASSERT_EQ(n.WriteDouble(-0.0, &buf), 0);
    ASSERT_EQ(n.WriteString("", &buf), 0);
    int32_t five = 5, minus2 = -2;
    double mz = -0.0;
    // The expected bytes are copied from the host's own variables, so the test holds for either
    // byte order. The total is 4 + 5 for "hello", 4, 8, and 4 for the empty string's length: 25
    // bytes.
    std::string want(reinterpret_cast<char*>(&five), 4);
    want += "hello";
    want.append(reinterpret_cast<char*>(&minus2), 4);
    want.append(reinterpret_cast<char*>(&mz), 8);
    want.append(4, '\0');
    EXPECT_EQ(buf.str(), want);
    EXPECT_EQ(n.StringSize("hello"), 9);
    btkString s, e("x");
    int32_t i = 0;
    double d = 1;
    // The bytes carry no type marks, so the reads have to follow the order of the writes.
    EXPECT_EQ(n.ReadString(&s, &buf, 0), 0);
    EXPECT_EQ(n.ReadInt(&i, &buf), 0);
    EXPECT_EQ(n.ReadDouble(&d, &buf), 0);
    EXPECT_EQ(n.ReadString(&e, &buf, 0), 0);
    EXPECT_EQ(s, "hello");
    EXPECT_EQ(i, -2);
    // -0.0 == 0 is true, so the sign needs its own check.
    EXPECT_TRUE(std::signbit(d) && d == 0);
    EXPECT_EQ(e, "");
    // A length of -1 in host order must be refused like the network codec's, with the target kept.
    int32_t neg = -1;
    std::stringbuf bad(std::string(reinterpret_cast<char*>(&neg), 4) + "abc");
    btkString kept("kept");
    EXPECT_EQ(n.ReadString(&kept, &bad, 0), 2);
    EXPECT_EQ(kept, "kept");
}

TEST(TextCodec, WritesTextWithoutSeparators) {
    btkDataCodec& t = *btkDataCodec::Text();
    std::stringbuf buf;
    // 12 and 34 run together as "1234", so text written this way cannot be read back as two values
    // unless the caller writes a separator. The empty string adds nothing at all.
    t.WriteInt(12, &buf);
    t.WriteInt(34, &buf);
    t.WriteByte(' ', &buf);
    t.WriteString("", &buf);
    t.WriteString("word", &buf);
    EXPECT_EQ(buf.str(), "1234 word");
    const struct {
        double v;
        const char* text;
    } reals[] = {{0.0, "0"},
                 {-0.0, "-0"},
                 {1.5, "1.5"},
                 {1e-05, "1e-05"},
                 {123456.0, "123456"},
                 {1234567.0, "1.23457e+06"},
                 {1.0 / 3, "0.333333"},
                 {INFINITY, "inf"},
                 {-INFINITY, "-inf"},
                 {NAN, "nan"},
                 {-NAN, "-nan"},
                 {DBL_MAX, "1.79769e+308"},
                 {4.9e-324, "4.94066e-324"}};
    // Six significant digits are kept, so large or long values do not survive a round trip:
    // 1234567.0 becomes 1.23457e+06, while 123456.0 still fits and stays plain.
    for (const auto& c : reals) {
        std::stringbuf b;
        EXPECT_EQ(t.WriteDouble(c.v, &b), 0);
        EXPECT_EQ(b.str(), c.text);
        std::ostringstream libstd; // as the standard stream writes it
        libstd << c.v;
        EXPECT_EQ(b.str(), libstd.str());
    }
}

TEST(TextCodec, ReadsFormattedValues) {
    btkDataCodec& t = *btkDataCodec::Text();
    const struct {
        const char* text;
        int result;
        int32_t value;
    } ints[] = {
        {"1234", 2, 1234}, // ends at the end of the input: stored, and 2
        {"  -42 x", 0, -42},
        {"42", 2, 42},
        {"", 2, 7},
        {"   ", 2, 7},
        {"abc ", 4, 0},                 // not a value (the extraction stores 0)
        {"99999999999 ", 4, INT32_MAX}, // out of range
    };
    // Result 2 alone does not tell whether a value was stored: "42" gives 2 with 42, and "" gives
    // 2 with the preset 7 untouched. Result 4 does change the variable, to 0 for "abc " and to
    // INT32_MAX for a number too large.
    for (const auto& c : ints) {
        std::stringbuf buf(c.text);
        int32_t v = 7;
        EXPECT_EQ(t.ReadInt(&v, &buf), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    std::stringbuf buf(" 2.5e3 q");
    double d = 0;
    uint8_t b = 0;
    EXPECT_EQ(t.ReadDouble(&d, &buf), 0);
    EXPECT_EQ(d, 2500.0);
    // The number ends at the blank before 'q'. ReadByte skips that blank, unlike the binary
    // codecs, for which each byte is data.
    EXPECT_EQ(t.ReadByte(&b, &buf), 0);
    EXPECT_EQ(b, 'q');
    EXPECT_EQ(t.ReadByte(&b, &buf), 2);
}

TEST(TextCodec, ReadsWords) {
    btkDataCodec& t = *btkDataCodec::Text();
    std::string longWord(300, 'w');
    // One buffer serves the reads in turn, so each depends on where the one before stopped. With
    // separator 0 words end at white space; with ',' they end at the comma, which is not part of
    // the result.
    std::stringbuf buf("  alpha beta\t" + longWord + "\nx,y,");
    btkString s;
    EXPECT_EQ(t.ReadString(&s, &buf, 0), 0);
    EXPECT_EQ(s, "alpha");
    EXPECT_EQ(t.ReadString(&s, &buf, 0), 0);
    EXPECT_EQ(s, "beta");
    EXPECT_EQ(t.ReadString(&s, &buf, 0), 0);
    EXPECT_EQ(std::string(s.Text()), longWord); // gathered over several chunks
    EXPECT_EQ(t.ReadString(&s, &buf, ','), 0);
    EXPECT_EQ(s, "x");
    EXPECT_EQ(t.ReadString(&s, &buf, ','), 0);
    EXPECT_EQ(s, "y");
    // Nothing follows the last comma: that is the end of input, not one more empty word, and s
    // keeps its "y".
    EXPECT_EQ(t.ReadString(&s, &buf, ','), 2);
    EXPECT_EQ(s, "y");
    // Blanks alone hold no word, so the result is again 2 and the old value stays.
    std::stringbuf blanks("   ");
    EXPECT_EQ(t.ReadString(&s, &blanks, 0), 2);
    EXPECT_EQ(s, "y");
}

} // namespace
