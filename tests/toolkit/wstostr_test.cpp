// Multibyte and wide text by language: the byte rules of English, Hebrew and the Western languages,
// raw-byte runs, code pages, Japanese EUC-JP, and the wide-string functions.
#include "lang_fixture.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/wstostr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using vbtest::LangScope;

namespace {

// Four bytes for each wide character plus the terminator are enough here, as the longest EUC-JP
// code takes three. The result ends at the first zero byte.
std::string ToMb(const std::wstring& w) {
    std::vector<char> out(4 * w.size() + 1);
    wstostr(out.data(), w.c_str());
    return out.data();
}

// A character takes at least one byte, so the byte count plus a terminator is an upper bound: the
// two bytes A4 A2 become one wide character.
std::wstring ToWide(const std::string& s) {
    std::vector<wchar_t> out(s.size() + 1);
    strtows(out.data(), s.c_str());
    return out.data();
}

} // namespace

TEST(WideText, ConversionsByLanguage) {
    // Literals are split where the next letter is a hex digit, since a hex escape takes in every
    // hex digit that follows: "\x80b" would be read as one number.
    struct Case {
        int language;
        std::wstring wide;
        std::string mb;
        // False where the character is lost for good: U+012F becomes "?", which cannot lead back
        // to it. Its low byte is 0x2F, so plain truncation would have produced "/".
        bool roundTrip;
    } cases[] = {
        {LANG_ENGLISH,
         L"a\x20AC"
         L"b\x00E9",
         "a\x80"
         "b\xE9",
         true},
        {LANG_ENGLISH,
         L"x\x012F"
         L"y",
         "x?y", false}, // no unit above a byte turns into "/"
        {LANG_HEBREW,
         L"\x05D0\x05EA"
         L"z",
         "\xE0\xFA"
         "z",
         true},
        {LANG_FRENCH, L"caf\x00E9", "caf\xE9", true},
        {LANG_FRENCH,
         L"a\x01\x00FF\x0080\x02"
         L"b",
         "a\x01\xFF\x80\x02"
         "b",
         true},                                  // a raw-byte run
        {LANG_RUSSIAN, L"\x0416", "\xC6", true}, // code page 1251
        {LANG_GREEK, L"\x03A9", "\xD9", true},   // 1253
        {LANG_JAPANESE, L"\x3042", "\xA4\xA2", true},
        {LANG_JAPANESE, L"\xFF71", "\x8E\xB1", true}, // half-width katakana
        {LANG_JAPANESE, L"\xFF5E", "\xA1\xC1", true},
        {LANG_JAPANESE, L"a\x01\x00FF\x02", "a\x01\xFF\x02", true},
    };
    for (const Case& c : cases) {
        LangScope scope(c.language);
        EXPECT_EQ(ToMb(c.wide), c.mb) << c.language;
        if (c.roundTrip) {
            EXPECT_EQ(ToWide(c.mb), c.wide) << c.language;
        }
    }
}

TEST(WideText, FailuresCutOrReplaceNeverStop) {
    {
        LangScope scope(LANG_FRENCH); // per character through code page 1252
        testing::internal::CaptureStdout();
        // U+4E00 has no byte in code page 1252. The conversion stops there, so "cd" is lost as
        // well, but the text before it is kept and terminated.
        EXPECT_EQ(ToMb(L"ab\x4E00"
                       L"cd"),
                  "ab");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "orv_wctomb:Error - 1113\n");
    }
    {
        LangScope scope(LANG_JAPANESE);
        testing::internal::CaptureStdout();
        // Unlike the code page path above, the Japanese path puts a blank in place of the
        // character and carries on with the "b".
        EXPECT_EQ(ToMb(L"a\x00E9"
                       L"b"),
                  "a b"); // no code of its own in Japanese: a blank
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "unicode_str_to_euc_str:Error - 1113\n");
        EXPECT_EQ(ToWide("a\xA4"), L"a"); // a lead byte at the end: the terminator is no trail byte
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(wstostr(nullptr, L"x"), nullptr);
    EXPECT_EQ(strtows(nullptr, "x"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WSTOSTR :  Illegal NULL pointer !!!\nSTRTOWS :  Illegal NULL pointer !!!\n");
}

TEST(WideText, OneCharacterAndEucArithmetic) {
    {
        LangScope scope(LANG_ENGLISH);
        // With no destination the call only measures. The lengths follow the EUC lead byte even
        // though the language is English: 0x8F opens three bytes, 0xA4 two.
        EXPECT_EQ(orv_mbtowc(nullptr, "\x8F\xA1\xA1", -1), 3);
        EXPECT_EQ(orv_mbtowc(nullptr, "\xA4\xA2", -1), 2);
        EXPECT_EQ(orv_mbtowc(nullptr, "a", -1), 1);
        EXPECT_EQ(orv_mbtowc(nullptr, nullptr, -1), -1);
    }
    unsigned char b[4] = {};
    EXPECT_EQ(euc_encode_char(b, 0xA4A2), 2);
    // The form of the code picks the length. 0xB021 has the high bit only in its first byte, so it
    // is written as 8F B0 A1, with the bit added to 0x21. 0xA4A2 has it in both bytes and needs no
    // prefix, and 0x00B1 becomes 8E B1.
    EXPECT_EQ(euc_encode_char(b, 0xB021), 3);
    EXPECT_EQ(b[0], 0x8F);
    EXPECT_EQ(b[2], 0xA1);
    EXPECT_EQ(euc_encode_char(b, 0x00B1), 2);
    EXPECT_EQ(b[0], 0x8E);
    EXPECT_EQ(euc_encode_char(b, 'A'), 1);

    uint16_t code = 0;
    const unsigned char lead[] = {0xA4, 0xA2, 0};
    // With one byte available the pair is incomplete, and 0 reports that nothing was decoded.
    EXPECT_EQ(euc_decode_char(&code, lead, 1), 0);
    EXPECT_EQ(euc_decode_char(&code, lead, 2), 2);
    EXPECT_EQ(code, 0xA4A2);
    const unsigned char ss3[] = {0x8F, 0xB0, 0xA1};
    EXPECT_EQ(euc_decode_char(&code, ss3, 3), 3);
    EXPECT_EQ(code, 0xB021);
    // The high bit is set in both bytes: 0x2422 + 0x8080 = 0xA4A2. The SS3 form sets it in the
    // first byte only: 0x3021 + 0x8000 = 0xB021.
    EXPECT_EQ(jis_to_euc(0x2422), 0xA4A2);
    EXPECT_EQ(euc_to_jis(0xA4A2), 0x2422);
    EXPECT_EQ(jis_to_euc_ss3(0x3021), 0xB021);
    unsigned char c1 = 0x24, c2 = 0x22;
    // Both conversions rewrite the two bytes in place, so the second call starts from the result
    // of the first and has to restore 24 22.
    jis_to_sjis(&c1, &c2);
    EXPECT_EQ(c1, 0x82);
    EXPECT_EQ(c2, 0xA0);
    sjis_to_jis(&c1, &c2);
    EXPECT_EQ(c1, 0x24);
    EXPECT_EQ(c2, 0x22);
    for (unsigned row = 0x21; row <= 0x7E; ++row) // every row and cell comes back
        for (unsigned cell = 0x21; cell <= 0x7E; ++cell) {
            unsigned char r = (unsigned char)row, k = (unsigned char)cell;
            jis_to_sjis(&r, &k);
            sjis_to_jis(&r, &k);
            ASSERT_EQ(r * 256 + k, row * 256 + cell);
        }
}

TEST(WideText, WideStringFunctions) {
    LangScope scope(LANG_ENGLISH);
    EXPECT_EQ(wstrlen(L"abc"), 3);
    // An empty search string is found at the end of the text, not at index 0.
    EXPECT_EQ(wstrindex(L"hello", L""), 5);
    EXPECT_EQ(wstrindex(L"hi", L"hello"), -1);
    EXPECT_EQ(wstrindex(L"hello", L"llo"), 2);
    EXPECT_EQ(wstrcmp(L"abc", L"abd"), -1);
    EXPECT_EQ(wstrncmp(L"abc", L"abd", 2), 0);
    EXPECT_EQ(wstricmp(L"HeLLo", L"hello"), 0);
    // Units outside Unicode: the sign of the comparison, never an overflowed difference.
    const wchar_t top[] = {wchar_t(INT32_MAX), 0}, bottom[] = {wchar_t(INT32_MIN), 0}, minus[] = {-1, 0};
    struct Order {
        const wchar_t *a, *b;
        // The expected sign follows from a signed 32-bit wchar_t. INT32_MAX minus -1 is 2^31,
        // which wraps to a negative number in 32 bits although the answer must be positive.
        int sign;
    } orders[] = {{top, minus, 1}, {minus, top, -1}, {bottom, L"a", -1}, {top, bottom, 1}, {bottom, top, -1}};
    for (const Order& o : orders) {
        auto sign = [](int v) { return (v > 0) - (v < 0); };
        EXPECT_EQ(sign(wstrcmp(o.a, o.b)), o.sign);
        EXPECT_EQ(sign(wstrncmp(o.a, o.b, 1)), o.sign);
        EXPECT_EQ(sign(wstricmp(o.a, o.b)), o.sign);
    }
    const wchar_t* t = L"a/b/c";
    EXPECT_EQ(wstrchr(t, L'/'), t + 1);
    EXPECT_EQ(wstrrchr(t, L'/'), t + 3);
    EXPECT_EQ(wstrchr(t, 0), t + 5);
    wchar_t buf[8];
    // The buffer is not initialized, so the zero at index 4 shows that the copy pads up to its
    // full count.
    wstrncpy(buf, L"ab", 5);
    EXPECT_EQ(buf[4], 0);
    // Two characters of "cdef" are added and then a terminator, five units in all.
    wstrncat(buf, L"cdef", 2);
    EXPECT_EQ(std::wstring(buf), L"abcd");
    wstrncat(buf, L"zz", 0);
    EXPECT_EQ(std::wstring(wstrcopy(buf, L"xy")), L"xy");
    EXPECT_EQ(wstrcmp_mbs(L"caf\x00E9", "caf\xE9"), 0);
    std::string longName(400, 'n'); // longer than any fixed name buffer
    std::wstring longWide(400, L'n');
    EXPECT_EQ(wstrcmp_mbs(longWide.c_str(), longName.c_str()), 0);
    EXPECT_EQ(wstrncmp_mbs(L"abX", "abY", 2), 0);

    wchar_t* w = wstr_dup(L"dup");
    EXPECT_EQ(std::wstring(w), L"dup");
    // The duplicates are owned by the caller and go back through memmgr_freemem, not free or
    // delete.
    memmgr_freemem(w);
    wchar_t* s = strtows_dup("s\x80");
    EXPECT_EQ(std::wstring(s), L"s\x20AC");
    memmgr_freemem(s);
    char* c = str_dup("copy");
    EXPECT_STREQ(c, "copy");
    memmgr_freemem(c);
    EXPECT_EQ(str_dup(nullptr), nullptr);
    EXPECT_EQ(wstr_dup(nullptr), nullptr);
}
