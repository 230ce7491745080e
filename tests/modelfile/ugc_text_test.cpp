// Text lines, the banner search, positions, raw bytes, buffer sizes and value texts of a context.
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_file.h"
#include "vbase/modelfile/ugc_text.h"
#include "vbase/toolkit/memmgr.h"

#include "modelfile/memRecordIO.h"
#include "modelfile/ugc_file_impl.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Exercises the basic text and byte handling of a ugc_file context against an in-memory store:
// reading lines and raw bytes, moving the position, finding the banner line, and turning typed
// values into text and back. Each test puts a file into the store through the fixture's binding,
// opens a context on it, then checks results, output arguments and fields of the context. Reads,
// writes and position changes work on one shared position, so a step starts where the one before
// it stopped. The value tests use an empty file, since they need the context just for its
// settings, such as realForm.
const char* const kName = "/m/text.prt";

class TextTest : public ::testing::Test {
protected:
    // As a fixture member the binding exists before a test body starts and outlives the contexts
    // that are local to that body.
    memio::Binding io;
};

TEST_F(TextTest, LinesUpTo1023CharactersWithTheirLineFeed) {
    // With its line feed "whole" comes to 1023 characters, the longest line that fits; "cut" has
    // 1023 characters before its line feed and so is one too long.
    const std::string whole(1022, 'a'), cut(1023, 'b');
    io.put(kName, whole + "\n" + cut + "\nnext\n");
    for (int version : {1250, 1251}) {
        memio::Context f(kName, "rb", 300);
        f.get()->version = version;
        int eof = -1, length = -1;
        ASSERT_EQ(ugc_bgets(f, &eof, &length), 1);
        EXPECT_EQ(length, 1023);
        EXPECT_EQ(std::string(ugc_get_line(f)), whole + "\n");
        // A result of 0 alone does not mean the end of the file: here 1023 characters were
        // delivered, while the real end further down gives 0 with eof 1 and length 0.
        EXPECT_EQ(ugc_bgets(f, &eof, &length), 0);
        EXPECT_EQ(length, 1023);
        EXPECT_EQ(std::string(ugc_get_line(f)), cut);
        EXPECT_EQ(f.get()->lineTooLong, 1);
        // Files from version 1251 on take an over-long line as an error.
        EXPECT_EQ(ugc_get_error(f), version >= 1251 ? UGC_REFUSED : 0);
        ASSERT_EQ(ugc_bgets(f, &eof, &length), 1); // the rest of the cut line
        EXPECT_STREQ(ugc_get_line(f), "\n");
        ASSERT_EQ(ugc_bgets(f, &eof, &length), 1);
        EXPECT_STREQ(ugc_get_line(f), "next\n");
        EXPECT_EQ(ugc_bgets(f, &eof, &length), 0);
        EXPECT_EQ(eof, 1);
        EXPECT_EQ(length, 0);
    }
}

TEST_F(TextTest, EndMarkerWithoutLineFeedIsTheLastLine) {
    io.put(kName, "body\n#END_OF_UGC");
    memio::Context f(kName, "rb");
    int eof = 0, length = 0;
    ASSERT_EQ(ugc_bgets(f, &eof, &length), 1);
    // The marker's 11 characters arrive with result 0 and eof still 0, so a caller must look at
    // the line itself; just the call after it sets eof.
    EXPECT_EQ(ugc_bgets(f, &eof, &length), 0);
    EXPECT_EQ(eof, 0);
    EXPECT_STREQ(ugc_get_line(f), "#END_OF_UGC");
    EXPECT_EQ(length, 11);
    EXPECT_EQ(ugc_bgets(f, &eof, &length), 0);
    EXPECT_EQ(eof, 1);
    // A bounded portion that is used up reads as its end marker.
    io.put(kName, "one\ntwo\n");
    memio::Context g(kName, "rb");
    // Four bytes cover exactly "one\n", so "two" is not delivered although the file still holds
    // it.
    g.get()->readLimit = 4;
    ASSERT_EQ(ugc_bgets(g, &eof, &length), 1);
    EXPECT_STREQ(ugc_get_line(g), "one\n");
    EXPECT_EQ(ugc_bgets(g, &eof, &length), 0);
    EXPECT_STREQ(ugc_get_line(g), "#END_OF_UGC");
}

TEST_F(TextTest, BannerSearch) {
    const std::string head = "#UGC:2 PART 1400 660 0 0 0 0 0 0 1c\n#- VERS 1 2\n#-END_OF_UGC_HEADER\n";
    const std::string banner = "#VELMORA/D file banner\n";
    io.put(kName, head + banner + "#UGC_TOC 1 2 80 17\n");
    {
        // Scanned for: the line, the position, and the context positioned at it.
        memio::Context f(kName, "rb");
        char line[UGC_LINE_SIZE];
        ASSERT_EQ(go_to_ugc_banner_low(f, line, 0), 0);
        EXPECT_EQ(std::string(line), banner);
        EXPECT_EQ(ugc_get_banner_position(f), static_cast<long>(head.size()));
        long at = 0;
        ugc_tell(f, &at);
        EXPECT_EQ(at, static_cast<long>(head.size()));
        EXPECT_TRUE(ugc_get_flags(f) & UGC_FLAG_BANNER_FOUND);
        // Known and found: at once.
        EXPECT_EQ(go_to_ugc_banner_low(f, nullptr, 0), 0);
    }
    {
        // A known position that holds no banner is reported and replaced by a scan.
        memio::Context f(kName, "rb");
        // Offset 5 falls on the "2" of "#UGC:2", in the middle of the first line, so the check
        // there fails; the result is still 0 because the scan finds the real banner.
        f.get()->bannerPosition = 5;
        ASSERT_EQ(go_to_ugc_banner_low(f, nullptr, 1), 0);
        EXPECT_EQ(ugc_get_banner_position(f), static_cast<long>(head.size()));
    }
    {
        // A banner at offset 0 gives position 0, which counts as unknown: the next search scans.
        io.put("/m/b.prt", "#QM/banner\nrest\n");
        memio::Context f("/m/b.prt", "rb");
        ASSERT_EQ(go_to_ugc_banner_low(f, nullptr, 0), 0);
        EXPECT_EQ(ugc_get_banner_position(f), 0);
        char line[UGC_LINE_SIZE] = {};
        ASSERT_EQ(go_to_ugc_banner_low(f, line, 1), 0);
        EXPECT_STREQ(line, "#QM/banner\n");
    }
    // "#QM/" was accepted above but "#QMX" is not, so the slash is part of the match; a file
    // without a match gives UGC_FAILURE.
    io.put("/m/none.prt", "#UGC PART 1\n#QMX no banner\n");
    memio::Context f("/m/none.prt", "rb");
    EXPECT_EQ(go_to_ugc_banner_low(f, nullptr, 0), UGC_FAILURE);
}

TEST_F(TextTest, PositionsReadAndPeek) {
    std::string data;
    // The letters repeat every 26 bytes, so a read that starts a few bytes off shows up as a
    // mismatch: offset 290 must give 'e', since 290 % 26 is 4.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>('a' + i % 26));
    io.put(kName, data);
    memio::Context f(kName, "rb", 128);
    char bytes[600];
    ASSERT_EQ(ugc_read_bytes(f, bytes, 10, 1), 10); // peek
    EXPECT_EQ(std::string(bytes, 10), data.substr(0, 10));
    // The expected text starts at offset 0 again, which proves that the peek did not move the
    // position.
    ASSERT_EQ(ugc_read_bytes(f, bytes, 300, 0), 300); // across refills
    EXPECT_EQ(std::string(bytes, 300), data.substr(0, 300));
    long at = 0;
    ugc_tell(f, &at);
    EXPECT_EQ(at, 300);
    // Inside the buffered range only the read position moves.
    ASSERT_EQ(ugc_set_position(f, 290), 1);
    ASSERT_EQ(ugc_read_bytes(f, bytes, 5, 0), 5);
    EXPECT_EQ(std::string(bytes, 5), data.substr(290, 5));
    ASSERT_EQ(ugc_set_position(f, 900), 1);
    // The file has 1000 bytes, so from 900 a request for 600 gives a short count of 100 and no
    // error.
    ASSERT_EQ(ugc_read_bytes(f, bytes, 600, 0), 100); // the file ends
    EXPECT_EQ(std::string(bytes, 100), data.substr(900));
    memio::store().failPosition = true;
    // Offset 10 lies far before the bytes just read, so the move cannot be served from the buffer
    // and the store's refusal comes back as 0.
    EXPECT_EQ(ugc_set_position(f, 10), 0);
    memio::store().failPosition = false;
    memio::store().readsBeforeFailure = 0;
    ugc_set_position(f, 0);
    // A failed read gives -1, which keeps it apart from the short count at the end of the file.
    EXPECT_EQ(ugc_read_bytes(f, bytes, 5, 0), -1);
}

TEST_F(TextTest, WritingAfterReadingStartsAtTheReadPosition) {
    io.put(kName, "0123456789");
    memio::Context f(kName, "rb+");
    char bytes[4];
    ASSERT_EQ(ugc_read_bytes(f, bytes, 4, 0), 4);
    // Four bytes have been consumed, so "AB" must replace "45", however much of the file the
    // buffer already holds.
    ASSERT_EQ(ugc_write_bytes(f, "AB", 2), 2);
    ASSERT_EQ(ugc_flush_buffer(f), 0);
    EXPECT_EQ(io.get(kName), "0123AB6789");
    // Large writes flush every 0x20000 bytes.
    const std::string big(0x20000 + 10, 'z');
    ASSERT_EQ(ugc_write_bytes(f, big.data(), static_cast<int64_t>(big.size())),
              static_cast<int64_t>(big.size()));
    // All 131,082 bytes were accepted, but just the first 131,072 have reached the store, behind
    // the 6 bytes before the write position; the last 10 still wait in the buffer.
    EXPECT_EQ(io.get(kName).size(), 6u + 0x20000);
}

TEST_F(TextTest, TemporaryBufferSizes) {
    io.put(kName, std::string(100, 'q'));
    memio::Context f(kName, "rb");
    ugc_file* c = f;
    int changed = 0;
    int64_t previous = 0;
    // The call reports whether it changed the size and what the size was before; both values have
    // to be handed to the restoring call, which needs them to undo the limit.
    ugc_limit_buffer_size(f, 256, &changed, &previous);
    ASSERT_EQ(changed, 1);
    EXPECT_EQ(c->size, 256);
    ugc_temp_restore_buffer_size(f, 256, changed, previous);
    EXPECT_EQ(c->size, UGC_BUFFER_SIZE);
    ugc_temp_restore_buffer_size(f, 256, 1, int64_t{1} << 40); // too big: the capacity
    EXPECT_EQ(c->size, c->capacity);
    ugc_read_buffer(f, 1000);
    EXPECT_EQ(reset_ugc_buffer_size(f), 1);
    EXPECT_EQ(c->size, UGC_BUFFER_SIZE);
    memio::Context none(kName, "rb", 0);
    EXPECT_EQ(reset_ugc_buffer_size(none), 0);
}

std::string ValueText(ugc_file* f, int type, const void* value, int capacity = 0) {
    char text[128];
    int64_t i = 0;
    double r = 0;
    int cls = -1;
    if (!ugc_value_to_text(f, text, sizeof text, type, value, capacity, &i, &r, &cls)) return "<none>";
    return text;
}

TEST_F(TextTest, ValueTexts) {
    io.put(kName, "");
    memio::Context f(kName, "rb");
    struct RealCase {
        double value;
        const char* text;
    };
    // Trailing zeros are dropped but the point stays, so 3.0 becomes "3."; more digits or an
    // exponent appear where fifteen decimals would lose the value. At the edges, 1e-31 collapses
    // to "0." and 1e31 takes an exponent.
    const RealCase reals[] = {
        {2.5, "2.5"},
        {3.0, "3."},
        {-0.125, "-0.125"},
        {1e-31, "0."},
        {1e31, "1.000000e+31"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"}, // "%.15f" would not read back
        {1.234e-10, "0.0000000001234"},
        {1.2345678e-10, "1.2345678e-10"}, // "%.15f" keeps only five of its digits
        {std::numeric_limits<double>::infinity(), "inf"},
        {1.0000000000000002e31, "1.0000000000000002e+31"},
    };
    for (const RealCase& c : reals)
        EXPECT_EQ(ValueText(f, UGC_TYPE_DOUBLE, &c.value), c.text) << c.value;
    const float third = 1.0f / 3;
    EXPECT_EQ(ValueText(f, UGC_TYPE_FLOAT, &third), "0.333333343267441"); // reads back as the same float
    // Fifteen decimals would print this value as zero, so it needs the exponent form.
    const float tiny = 1.5e-20f;
    EXPECT_EQ(ValueText(f, UGC_TYPE_FLOAT, &tiny), "1.5e-20");
    const float quarter = 0.25f;
    EXPECT_EQ(ValueText(f, UGC_TYPE_FLOAT, &quarter), "0.25");

    const int32_t minusSeven = -7;
    // With all bits set, the 32-bit value prints as a signed "-1", while the 16-bit one below
    // prints unsigned as "65535". The reader turns "-1" back into 0xFFFFFFFF, so nothing is lost.
    const uint32_t big = 0xFFFFFFFFu;
    const int16_t s = -300;
    const uint16_t us = 65535;
    const unsigned char uc = 200;
    EXPECT_EQ(ValueText(f, UGC_TYPE_INT, &minusSeven), "-7");
    EXPECT_EQ(ValueText(f, UGC_TYPE_UINT, &big), "-1");
    EXPECT_EQ(ValueText(f, UGC_TYPE_SHORT, &s), "-300");
    EXPECT_EQ(ValueText(f, UGC_TYPE_USHORT, &us), "65535");
    EXPECT_EQ(ValueText(f, UGC_TYPE_UCHAR, &uc), "200");
    EXPECT_EQ(ValueText(f, UGC_TYPE_CHAR, "x"), "x");
    EXPECT_EQ(ValueText(f, UGC_TYPE_STRUCT, &s), "<none>");

    char inlineText[8] = "abc";
    char empty[8] = "";
    // With UGC_TYPE_POINTER the value argument is the address of a pointer variable; without it,
    // it is the address of the characters themselves.
    const char* pointer = "pointed";
    const char* null = nullptr;
    EXPECT_EQ(ValueText(f, UGC_TYPE_STRING, inlineText, 8), "abc");
    EXPECT_EQ(ValueText(f, UGC_TYPE_STRING, empty, 8), "NULL");
    EXPECT_EQ(ValueText(f, UGC_TYPE_STRING | UGC_TYPE_POINTER, &pointer), "pointed");
    EXPECT_EQ(ValueText(f, UGC_TYPE_STRING | UGC_TYPE_POINTER, &null), "NULL");
    char full[4] = {'a', 'b', 'c', 'd'}; // an inline text that fills its field has no terminator
    EXPECT_EQ(ValueText(f, UGC_TYPE_STRING, full, 4), "abcd");
    char16_t wideInline[6] = u"wide";
    // An empty wide inline text stays empty, whereas the narrow one above becomes "NULL"; a null
    // pointer gives "NULL" for both.
    char16_t wideEmpty[6] = u"";
    const char16_t* wideNull = nullptr;
    EXPECT_EQ(ValueText(f, UGC_TYPE_WSTRING, wideInline, 6), "wide");
    EXPECT_EQ(ValueText(f, UGC_TYPE_WSTRING, wideEmpty, 6), "");
    EXPECT_EQ(ValueText(f, UGC_TYPE_WSTRING | UGC_TYPE_POINTER, &wideNull), "NULL");

    // The compact real form.
    f.get()->realForm = 1;
    const double one = 1.0;
    // The compact form is the IEEE bit pattern in hex without its trailing zeros: 1.0 is
    // 3FF0000000000000, hence "3FF", and 0.25f is 3E800000, hence "3E8".
    EXPECT_EQ(ValueText(f, UGC_TYPE_DOUBLE, &one), "3FF");
    EXPECT_EQ(ValueText(f, UGC_TYPE_FLOAT, &quarter), "3E8");
    int64_t integer = 0;
    double real = 0;
    int cls = -1;
    char text[64];
    ugc_value_to_text(f, text, sizeof text, UGC_TYPE_INT, &minusSeven, 0, &integer, &real, &cls);
    EXPECT_EQ(integer, -7);
    EXPECT_EQ(cls, UGC_VALUE_INTEGER);
    // In the compact form a double is classed as text, yet the real output still receives the
    // number.
    ugc_value_to_text(f, text, sizeof text, UGC_TYPE_DOUBLE, &one, 0, &integer, &real, &cls);
    EXPECT_EQ(real, 1.0);
    EXPECT_EQ(cls, UGC_VALUE_TEXT);
}

TEST_F(TextTest, ReadingValueTexts) {
    io.put(kName, "");
    memio::Context f(kName, "rb");
    struct IntCase {
        const char* text;
        int ok;
        int32_t value;
    };
    // The leading number counts and what follows it is ignored. Without digits the result is 0 and
    // the target keeps its 99; a number that is too large stops at INT32_MAX.
    const IntCase ints[] = {
        {"12abc", 1, 12}, {"abc", 0, 99}, {"-7", 1, -7}, {"+5", 1, 5}, {"99999999999", 1, INT32_MAX},
        {"", 0, 99}};
    for (const IntCase& c : ints) {
        int32_t v = 99;
        EXPECT_EQ(ugc_text_to_value(f, c.text, UGC_TYPE_INT, &v, 0), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    int32_t v = 99;
    EXPECT_EQ(ugc_text_to_value(f, nullptr, UGC_TYPE_INT, &v, 0), 0);
    uint32_t u = 0;
    ASSERT_EQ(ugc_text_to_value(f, "-1", UGC_TYPE_UINT, &u, 0), 1);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    ASSERT_EQ(ugc_text_to_value(f, "4294967295", UGC_TYPE_UINT, &u, 0), 1);
    EXPECT_EQ(u, 0xFFFFFFFFu);

    // Every double text the writer makes reads back to the same value.
    for (double d : {2.5, 3.0, 0.1, 1.0 / 3, 1.234e-10, 1e31, -1e300, 123456789.125,
                     std::numeric_limits<double>::infinity()}) {
        char text[128];
        // The three number and class outputs may be null. The comparison below is exact, so the
        // text must carry enough digits for the very same double.
        ASSERT_EQ(ugc_value_to_text(f, text, sizeof text, UGC_TYPE_DOUBLE, &d, 0, nullptr, nullptr, nullptr),
                  1);
        double back = 0;
        ASSERT_EQ(ugc_text_to_value(f, text, UGC_TYPE_DOUBLE, &back, 0), 1) << text;
        EXPECT_EQ(back, d) << text;
    }
    double d = 0;
    EXPECT_EQ(ugc_text_to_value(f, "x1", UGC_TYPE_DOUBLE, &d, 0), 0);
    float fl = 0;
    ASSERT_EQ(ugc_text_to_value(f, " 0.5", UGC_TYPE_FLOAT, &fl, 0), 1);
    EXPECT_EQ(fl, 0.5f);
    // The compact form, except for default texts, which are decimal.
    f.get()->realForm = 1;
    // Missing digits count as zeros on the right, so "3FF" stands for 3FF0000000000000.
    ASSERT_EQ(ugc_text_to_value(f, "3FF", UGC_TYPE_DOUBLE, &d, 0), 1);
    EXPECT_EQ(d, 1.0);
    ASSERT_EQ(ugc_text_to_value(f, "2.5", UGC_TYPE_DOUBLE, &d, 0), 1); // a decimal text still reads
    EXPECT_EQ(d, 2.5);
    // "3" could also be a compact text, so the flag is what makes it the decimal 3.0.
    ASSERT_EQ(ugc_text_to_value(f, "3", UGC_TYPE_DOUBLE | UGC_TYPE_DEFAULT_TEXT, &d, 0), 1);
    EXPECT_EQ(d, 3.0);
    f.get()->realForm = 0;

    int16_t s = 0;
    ASSERT_EQ(ugc_text_to_value(f, "-300", UGC_TYPE_SHORT, &s, 0), 1);
    EXPECT_EQ(s, -300);
    unsigned char uc = 0;
    ASSERT_EQ(ugc_text_to_value(f, "200", UGC_TYPE_UCHAR, &uc, 0), 1);
    EXPECT_EQ(uc, 200);
    char ch = 0;
    ASSERT_EQ(ugc_text_to_value(f, "q", UGC_TYPE_CHAR, &ch, 0), 1);
    EXPECT_EQ(ch, 'q');

    // Inline texts are cut to their capacity; pointer texts are new copies, null for no text.
    char inlineText[4] = "zzz";
    // The capacity includes the terminator, so 4 leaves room for three characters.
    ASSERT_EQ(ugc_text_to_value(f, "longer", UGC_TYPE_STRING, inlineText, 4), 1);
    EXPECT_STREQ(inlineText, "lon");
    ASSERT_EQ(ugc_text_to_value(f, nullptr, UGC_TYPE_STRING, inlineText, 4), 1);
    EXPECT_STREQ(inlineText, "");
    char* pointer = nullptr;
    // The caller owns the copy and releases it with memmgr_freemem.
    ASSERT_EQ(ugc_text_to_value(f, "copy", UGC_TYPE_STRING | UGC_TYPE_POINTER, &pointer, 0), 1);
    EXPECT_STREQ(pointer, "copy");
    memmgr_freemem(pointer);
    // The variable still holds the freed address here, so the null check proves that the call
    // overwrote it.
    ASSERT_EQ(ugc_text_to_value(f, nullptr, UGC_TYPE_STRING | UGC_TYPE_POINTER, &pointer, 0), 1);
    EXPECT_EQ(pointer, nullptr);
    char16_t wide[4] = {};
    ASSERT_EQ(ugc_text_to_value(f, "wider", UGC_TYPE_WSTRING, wide, 4), 1);
    EXPECT_TRUE(std::u16string(wide) == u"wid");
    char16_t* widePointer = nullptr;
    ASSERT_EQ(ugc_text_to_value(f, "w", UGC_TYPE_WSTRING | UGC_TYPE_POINTER, &widePointer, 0), 1);
    EXPECT_TRUE(std::u16string(widePointer) == u"w");
    memmgr_freemem(widePointer);
    // "1" is a good number, so the 0 comes from the type code.
    EXPECT_EQ(ugc_text_to_value(f, "1", 12, &v, 0), 0);
}

} // namespace
