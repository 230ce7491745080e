// The code-page layer: the user's codeset, every table code page against iconv, lead bytes, and
// invalid input converted with the default character.
#include "platform/codepage.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <iterator>
#include <string>

using vbtest::EnvGuard;

namespace {

// The bytes of wide text in a codeset through iconv directly (empty when iconv refuses).
std::string IconvFromWide(const char* codeset, const std::wstring& w, bool* ok) {
    // iconv_open takes the target codeset first and the source second; "WCHAR_T" names the host's
    // own wchar_t layout, so the bytes of w go in without any conversion beforehand.
    iconv_t cd = iconv_open(codeset, "WCHAR_T");
    // Eight bytes for each wide character plus eight spare keep the output from filling up, since
    // a full buffer would also make iconv answer -1 and look like a refusal.
    std::string out(w.size() * 8 + 8, '\0');
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(w.data()));
    size_t inLeft = w.size() * sizeof(wchar_t), outLeft = out.size();
    char* o = out.data();
    *ok = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1);
    iconv_close(cd);
    // iconv lowers outLeft as it writes, so the difference is the number of bytes produced. One
    // U+00E9 into UTF-8 starts with 16 bytes of room, leaves 14, and the string becomes 2 bytes
    // long.
    out.resize(out.size() - outLeft);
    return out;
}

// Converts with explicit lengths, so no terminator is looked for. With the default flags invalid
// input is replaced; kCpStrict makes it an error, which a caller sees only by passing r.
std::wstring ToWide(int cp, const std::string& s, vbp::CpResult* r = nullptr, unsigned flags = 0) {
    // One wide character for each input byte is enough room, as no sequence yields more characters
    // than it has bytes; the extra one keeps the buffer non-empty for an empty string.
    std::wstring w(s.size() + 1, L'\0');
    vbp::CpResult res = vbp::MultiByteToWide(cp, s.data(), s.size(), w.data(), w.size(), flags);
    if (r) *r = res;
    w.resize(res.count);
    return w;
}

// The reverse of ToWide, with the same treatment of flags and r. Eight bytes for each wide
// character leave ample room, so kCpInsufficientBuffer does not come from this helper's sizes.
std::string ToBytes(int cp, const std::wstring& w, vbp::CpResult* r = nullptr, unsigned flags = 0) {
    std::string s(w.size() * 8 + 1, '\0');
    vbp::CpResult res = vbp::WideToMultiByte(cp, w.data(), w.size(), s.data(), s.size(), flags);
    if (r) *r = res;
    s.resize(res.count);
    return s;
}

} // namespace

TEST(CodePage, UserCodesetFollowsLibcOrderOfVariables) {
    // The three variables stand in their order of precedence. A null pointer and an empty string
    // are separate cases, and both must let the next variable decide.
    struct Case {
        const char *all, *ctype, *lang;
        int cp;
    } cases[] = {
        {nullptr, nullptr, "C.UTF-8", vbp::kCodePageUtf8},
        {"C", nullptr, "C.UTF-8", vbp::kCodePageWestern}, // LC_ALL first; ASCII counts as 1252
        {"", "C.UTF-8", "C", vbp::kCodePageUtf8},         // an empty value does not count
        {nullptr, nullptr, nullptr, vbp::kCodePageWestern},
        {nullptr, nullptr, "xx_NOWHERE.NOCODESET", vbp::kCodePageWestern}, // refused: "C"
        {nullptr, nullptr, "POSIX", vbp::kCodePageWestern},
    };
    for (const Case& c : cases) {
        EnvGuard a("LC_ALL", c.all), t("LC_CTYPE", c.ctype), l("LANG", c.lang);
        // Must follow the guards: the variables are read again here, and the lookup of code page 0
        // below has to reflect this row rather than the one before.
        vbp::CodePageReinit();
        EXPECT_EQ(vbp::CodePageResolve(0), c.cp) << (c.lang ? c.lang : "(unset)");
        EXPECT_TRUE(vbp::CodePageIsValid(0));
    }
    // The last row's guards have gone out of scope by now, so this reads the surrounding
    // environment again and later tests do not inherit the result of the "POSIX" row.
    vbp::CodePageReinit();
}

TEST(CodePage, Windows1252RoundTripsEveryByteAndAgreesWithIconv) {
    // Zero is left out. Every other byte must give exactly one wide character and come back as
    // itself, even where iconv has no mapping to compare with.
    for (int b = 1; b < 256; ++b) {
        std::string s(1, char(b));
        std::wstring w = ToWide(1252, s);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(ToBytes(1252, w), s) << b;
        bool ok;
        std::string viaIconv = IconvFromWide("CP1252", w, &ok);
        if (ok) { // the five bytes that CP1252 leaves undefined have no iconv mapping
            EXPECT_EQ(viaIconv, s) << b;
        }
    }
    // In this code page 0x80 is the euro sign, U+20AC; a plain widening of the byte would give
    // U+0080 instead.
    EXPECT_EQ(ToWide(1252, "\x80")[0], L'\x20AC');
}

TEST(CodePage, TableCodePagesAgreeWithIconv) {
    struct Case {
        int cp;
        const char* codeset;
        // Some literals are split because a hex escape takes in every hex digit after it:
        // L"\x00F3" followed directly by d would be read as the single escape \x00F3d.
        std::wstring text;
    } cases[] = {
        {932, "CP932", L"\x65E5\x672C\x8A9E abc \xFF71"},
        {936, "CP936", L"\x4E2D\x6587 abc"},
        {949, "CP949", L"\xD55C\xAD6D\xC5B4"},
        {950, "CP950", L"\x7E41\x9AD4"},
        {1250, "CP1250",
         L"\x0141\x00F3"
         L"d\x017A"},
        {1251, "CP1251", L"\x041F\x0440\x0438\x0432\x0435\x0442"},
        {1253, "CP1253", L"\x0391\x03B2\x03B3"},
        {1254, "CP1254", L"\x011F\x0130\x015F"},
        {28598, "ISO-8859-8", L"\x05D0\x05D1\x05EA"},
        {65001, "UTF-8", L"h\x00E9llo \x20AC \x1F600"},
    };
    for (const Case& c : cases) {
        bool ok;
        // iconv's output is the expected value for the library's conversion and then the input for
        // the way back, so one row checks both directions against an outside source.
        std::string bytes = IconvFromWide(c.codeset, c.text, &ok);
        ASSERT_TRUE(ok) << c.codeset;
        vbp::CpResult r;
        EXPECT_EQ(ToBytes(c.cp, c.text, &r), bytes) << c.codeset;
        // All the texts can be expressed in their code pages, so a default character here would
        // mean a gap in a table.
        EXPECT_FALSE(r.usedDefault);
        EXPECT_EQ(ToWide(c.cp, bytes), c.text) << c.codeset;
        // A null destination of size zero asks only for the count. The 932 text takes 12 bytes,
        // because its three kanji need two each, yet must count as 9 wide characters.
        EXPECT_EQ(vbp::MultiByteToWide(c.cp, bytes.data(), bytes.size(), nullptr, 0).count, c.text.size());
        EXPECT_STREQ(vbp::CodePageCodeset(c.cp), c.codeset);
    }
}

TEST(CodePage, InvalidInputTakesTheDefaultCharacter) {
    vbp::CpResult r;
    // Invalid UTF-8: a stray continuation byte, an overlong form, a surrogate, a cut-off sequence.
    std::wstring w = ToWide(65001,
                            "a\x80"
                            "b\xC0\xAF"
                            "c\xED\xA0\x80"
                            "d\xE2\x82",
                            &r);
    // Replacing characters is not a failure: usedDefault tells of it while error stays kCpOk.
    EXPECT_TRUE(r.usedDefault);
    EXPECT_EQ(r.error, vbp::kCpOk);
    // Each offending byte gets its own U+FFFD instead of one for the whole bad sequence: the four
    // letters and eight bad bytes of the input give twelve wide characters.
    EXPECT_EQ(w, L"a\xFFFD"
                 L"b\xFFFD\xFFFD"
                 L"c\xFFFD\xFFFD\xFFFD"
                 L"d\xFFFD\xFFFD");
    // Strict conversions stop and say why.
    ToWide(65001, "a\xFF", &r, vbp::kCpStrict);
    EXPECT_EQ(r.error, vbp::kCpNoTranslation);
    // An invalid double-byte pair and a lead byte at the end, through iconv.
    w = ToWide(932,
               "A\x81\x20"
               "B\x82",
               &r);
    // Only the ends of this result are checked. The leading A must survive, and the cut-off 0x82
    // must end as the default character; what the pair 0x81 0x20 becomes in between is left open.
    EXPECT_TRUE(r.usedDefault);
    EXPECT_EQ(w.front(), L'A');
    EXPECT_EQ(w.back(), vbp::kDefaultWideChar);
    // Unmappable wide characters, lone surrogates and values past U+10FFFF.
    const wchar_t bad[] = {L'x', 0x4E2D, L'y', wchar_t(0xD800), wchar_t(0x110000), 0};
    // The array becomes a wstring up to its terminating zero, so five characters are converted.
    // U+4E2D, the surrogate and the value past the range each turn into one question mark.
    EXPECT_EQ(ToBytes(1252, bad), "x?y??");
    // UTF-8 can express U+4E2D, as the bytes E4 B8 AD, so here only the last two values are
    // replaced.
    EXPECT_EQ(ToBytes(65001, bad), "x\xE4\xB8\xADy??");
    EXPECT_EQ(ToBytes(1251, bad), "x?y??");
    ToBytes(1251, bad, &r, vbp::kCpStrict);
    EXPECT_EQ(r.error, vbp::kCpNoTranslation);
    // A return of 0 says that the character has no form in the code page; the null destination
    // makes this a pure query.
    EXPECT_EQ(vbp::WideCharToBytes(1252, 0x4E2D, nullptr), 0);
}

// Unicode tag characters, which glibc's converters would drop without a word, are characters the
// code pages lack: counted as one default character each, converted into a destination of exactly
// the counted size, and refused by strict conversions.
TEST(CodePage, TagCharactersCountAndConvertAlike) {
    // The tag stands in the middle, at the end, and alone in a pair, so a dropped character shows
    // wherever it falls.
    const std::wstring texts[] = {std::wstring(L"a") + wchar_t(0xE0041) + L"b",
                                  std::wstring(L"ab") + wchar_t(0xE007F),
                                  std::wstring(1, wchar_t(0xE0000)) + wchar_t(0xE0001)};
    const char* const want[] = {"a?b", "ab?", "??"};
    // 65001 is not in this list because UTF-8 can encode tag characters and would not replace
    // them.
    for (int cp : {932, 936, 949, 950, 1250, 1251, 1253, 1254, 28598}) {
        for (size_t i = 0; i < std::size(texts); ++i) {
            const std::wstring& w = texts[i];
            vbp::CpResult need = vbp::WideToMultiByte(cp, w.data(), w.size(), nullptr, 0);
            EXPECT_EQ(need.error, vbp::kCpOk) << cp;
            // Stops the test on a mismatch, because the buffer below is sized from this count.
            ASSERT_EQ(need.count, std::strlen(want[i])) << cp << " text " << i;
            std::string out(need.count, '\0');
            // The destination has no spare byte. A converter that needs more than it counted would
            // answer kCpInsufficientBuffer here.
            vbp::CpResult r = vbp::WideToMultiByte(cp, w.data(), w.size(), out.data(), out.size());
            EXPECT_EQ(r.error, vbp::kCpOk) << cp << " text " << i;
            EXPECT_TRUE(r.usedDefault);
            // Cutting to r.count makes a conversion shorter than the count show up as a different
            // text.
            EXPECT_EQ(out.substr(0, r.count), want[i]) << cp;
            ToBytes(cp, w, &r, vbp::kCpStrict);
            EXPECT_EQ(r.error, vbp::kCpNoTranslation) << cp << " text " << i;
        }
    }
}

TEST(CodePage, FullDestinationAndUnknownCodePageAreReported) {
    wchar_t w[2];
    vbp::CpResult r = vbp::MultiByteToWide(932, "abc", 3, w, 2);
    EXPECT_EQ(r.error, vbp::kCpInsufficientBuffer);
    // The two characters that fit are still delivered and counted; the error tells that the third
    // did not.
    EXPECT_EQ(r.count, 2u);
    char b[2];
    r = vbp::WideToMultiByte(65001, L"\x20AC", 1, b, 2);
    // The euro sign takes three bytes in UTF-8, so a two-byte destination cannot hold even this
    // one character.
    EXPECT_EQ(r.error, vbp::kCpInsufficientBuffer);
    r = vbp::MultiByteToWide(12345, "a", 1, w, 2);
    EXPECT_EQ(r.error, vbp::kCpInvalidParameter);
    EXPECT_FALSE(vbp::CodePageIsValid(12345));
}

TEST(CodePage, LeadBytesAndCharacterLengths) {
    // In 932 the lead bytes lie in 0x81 to 0x9F and 0xE0 to 0xFC; 0xB1 between them is a
    // half-width katakana of one byte. The term covers double-byte code pages only, so 0xC3 is no
    // lead byte in UTF-8.
    struct Case {
        int cp;
        unsigned char byte;
        bool lead;
    } leads[] = {
        {932, 0x81, true}, {932, 0x9F, true},  {932, 0xA0, false},  {932, 0xB1, false},   {932, 0xE0, true},
        {932, 0xFC, true}, {932, 0xFD, false}, {936, 0x81, true},   {936, 0xFE, true},    {936, 0x80, false},
        {949, 0xB0, true}, {950, 0xA4, true},  {1252, 0x81, false}, {65001, 0xC3, false}, {1251, 0xE0, false},
    };
    for (const Case& c : leads)
        EXPECT_EQ(vbp::CodePageIsLeadByte(c.cp, c.byte), c.lead) << c.cp << " " << int(c.byte);

    // The length is that of the first character within avail bytes. Invalid or incomplete
    // sequences answer 1, so a loop that steps by the length still moves on: E2 82 without its
    // third byte gives 1. Zero comes back when no bytes are available.
    struct Len {
        int cp;
        const char* text;
        size_t avail, length;
    } lens[] = {
        {65001, "\xC3\xA9x", 3, 2}, {65001, "\xE2\x82\xAC", 3, 3}, {65001, "\xF0\x9F\x98\x80", 4, 4},
        {65001, "\xFF", 1, 1},      {65001, "\xE2\x82", 2, 1},     {932, "\x88\x9F", 2, 2},
        {932, "\x88", 1, 1},        {932, "\xB1", 1, 1},           {1252, "\xE9", 1, 1},
        {65001, "", 0, 0},
    };
    for (const Len& l : lens)
        EXPECT_EQ(vbp::CodePageCharLength(l.cp, l.text, l.avail), l.length) << l.cp;
}

TEST(CodePage, RuntimeLocaleIsTheLibrarysOwn) {
    // Starts from a known state, since the runtime locale is shared by the whole process and an
    // earlier test may have changed it.
    vbp::RuntimeLocaleReset();
    EXPECT_EQ(vbp::RuntimeCodePage(), 1252);
    EXPECT_STREQ(vbp::RuntimeLocaleName(), "C");
    EXPECT_TRUE(vbp::RuntimeLocaleSet("C.UTF-8"));
    EXPECT_EQ(vbp::RuntimeCodePage(), 65001);
    EXPECT_FALSE(vbp::RuntimeLocaleSet("japanese")); // libc does not know it: nothing changes
    EXPECT_EQ(vbp::RuntimeCodePage(), 65001);
    // Takes the name and the code page as given, so a name that libc just refused can still be put
    // in force.
    vbp::RuntimeLocaleSetEmulated("japanese", 932);
    EXPECT_EQ(vbp::RuntimeCodePage(), 932);
    EXPECT_STREQ(vbp::RuntimeLocaleName(), "japanese");
    // The process's own locale is untouched throughout.
    EXPECT_STREQ(setlocale(LC_CTYPE, nullptr), "C");
    vbp::RuntimeLocaleReset();
}

TEST(CodePage, CodesetNames) {
    EXPECT_EQ(vbp::CodePageOfCodeset("UTF-8"), 65001);
    EXPECT_EQ(vbp::CodePageOfCodeset("utf8"), 65001);
    // This is the name glibc reports for the codeset of the "C" locale, which is why plain ASCII
    // has to lead to 1252.
    EXPECT_EQ(vbp::CodePageOfCodeset("ANSI_X3.4-1968"), 1252);
    EXPECT_EQ(vbp::CodePageOfCodeset("ISO-8859-8"), 28598);
    EXPECT_EQ(vbp::CodePageOfCodeset("NO-SUCH-CODESET"), -1);
    // A codeset outside the table gets a number of its own, with lead bytes found through iconv.
    int euc = vbp::CodePageOfCodeset("EUC-JP");
    // Stops the test on failure, because the calls below use the number as a code page.
    ASSERT_GE(euc, vbp::kCodePageFirstDynamic);
    // Asking again must give the same number, or a code page a caller has kept would no longer
    // match its codeset.
    EXPECT_EQ(vbp::CodePageOfCodeset("EUC-JP"), euc);
    EXPECT_TRUE(vbp::CodePageIsLeadByte(euc, 0xA4));
    EXPECT_EQ(vbp::CodePageCharLength(euc, "\xA4\xA2", 2), 2u);
    std::wstring w = ToWide(euc, "\xA4\xA2");
    EXPECT_EQ(w, L"\x3042");
    EXPECT_EQ(ToBytes(euc, w), "\xA4\xA2");
}
