// Formatted text: the library's own conversions, the exponent and width rules, the limits, the
// per-thread result, scanning with wide strings, and numbers under a host locale of its own.
#include "lang_fixture.h"
#include "support/support.h"
#include "vbase/toolkit/orv_sprintf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <locale.h>
#include <string>

// The library's own conversions (%ws, %pd, %pf) are not printf conversions.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

using vbtest::LangScope;

namespace {

std::string Text(const char* t) {
    return t ? std::string(t) : std::string("<null>");
}

} // namespace

TEST(OrvSprintf, ConversionsTable) {
    LangScope scope(LANG_ENGLISH);
    struct Case {
        std::string got, want;
    } cases[] = {
        {Text(orv_sprintf(nullptr, "%10.2e", 12345.678)), "  1.23e+04"},
        {Text(orv_sprintf(nullptr, "%-10.2e|", 12345.678)), "1.23e+04  |"},
        {Text(orv_sprintf(nullptr, "%.2e", 12345.678)), "1.23e+04"},
        {Text(orv_sprintf(nullptr, "%f", 1e-31)), "0.000000"},
        {Text(orv_sprintf(nullptr, "%*d", 5, 42)), "   42"},
        {Text(orv_sprintf(nullptr, "%%d")), "%d"},
        {Text(orv_sprintf(nullptr, "%ld %lx %lu", 5000000000L, 0x123456789aL, 7UL)),
         "5000000000 123456789a 7"},
        {Text(orv_sprintf(nullptr, "%c%s%5s", 'x', "ab", "r")), "xab    r"},
        {Text(orv_sprintf(nullptr, "%pf", "a/b|c\\d.txt")), "a\\b\\c\\d.txt"},
        {Text(orv_sprintf(nullptr, "[%-6pd]", "/x/y")), "[\\x\\y  ]"},
        {Text(orv_sprintf(nullptr, "%ws", L"wide \x00E9")), "wide \xE9"},
        {Text(orv_sprintf(nullptr, "%g %lf", 0.5, 2.25)), "0.5 2.250000"},
        {Text(orv_sprintf(nullptr, "%X", 1)), "<null>"},
        {Text(orv_sprintf(nullptr, "%p", nullptr)), "<null>"},
        {Text(orv_sprintf(nullptr, "%hd", 1)), "<null>"},
        {Text(orv_sprintf(nullptr, "end %")), "<null>"},
        {Text(orv_sprintf(nullptr, "\xA4\xA2%d", 1)), "\xA4\xA2"
                                                      "1"},
        {Text(orv_sprintf(nullptr, "\xA4")), "\xA4"}, // a lead byte at the end stops at the terminator
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(OrvSprintf, WidePrecisionKeepsWholeJapaneseCharacters) {
    LangScope scope(LANG_JAPANESE);
    // U+3042 U+3044 are two bytes each in EUC-JP; three bytes keep one character.
    EXPECT_EQ(Text(orv_sprintf(nullptr, "%.3ws", L"\x3042\x3044")), "\xA4\xA2");
    EXPECT_EQ(Text(orv_sprintf(nullptr, "%.1ws", L"\x3042")), "\xA4\xA2"); // a longer first one is kept
    EXPECT_EQ(Text(orv_sprintf(nullptr, "%ws", L"\x3042\x3044")), "\xA4\xA2\xA4\xA4");
}

TEST(OrvSprintf, LimitsAndLongPieces) {
    LangScope scope(LANG_ENGLISH);
    std::string f500(500, 'a'), f501(501, 'a');
    EXPECT_EQ(Text(orv_sprintf(nullptr, f500.c_str(), 0)), f500);
    testing::internal::CaptureStdout();
    EXPECT_EQ(orv_sprintf(nullptr, f501.c_str(), 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "orv_sprintf   format too long \n");
    // Pieces longer than the 500-byte conversion buffer grow it instead of overrunning it.
    EXPECT_EQ(Text(orv_sprintf(nullptr, "%600d", 1)).size(), 600u);
    EXPECT_EQ(Text(orv_sprintf(nullptr, "%.600f", 1.0)).size(), 602u);
    EXPECT_EQ(orv_sprintf(nullptr, "%1000000000d", 1), nullptr);
    // A conversion text of 28 characters or more is refused.
    EXPECT_EQ(orv_sprintf(nullptr, "%0000000000000000000000000001d", 1), nullptr);
    // A path longer than 255 bytes prints as an empty text.
    std::string path(300, 'p');
    EXPECT_EQ(Text(orv_sprintf(nullptr, "<%pf>", path.c_str())), "<>");
}

TEST(OrvSprintf, ResultMayBeAnArgumentOfTheNextCall) {
    LangScope scope(LANG_ENGLISH);
    char* first = orv_sprintf(nullptr, "%s-%d", "inner", 1);
    EXPECT_EQ(Text(orv_sprintf(nullptr, "[%s]", first)), "[inner-1]");
    char buffer[32];
    EXPECT_EQ(orv_sprintf(buffer, "%d/%s", 7, "x"), buffer);
    EXPECT_STREQ(buffer, "7/x");
}

TEST(OrvSprintf, PrintfAndSwprintf) {
    LangScope scope(LANG_ENGLISH);
    testing::internal::CaptureStdout();
    EXPECT_EQ(orv_printf("n=%d\n", 12), 5);
    EXPECT_EQ(orv_printf("%X", 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=12\n");
    wchar_t wide[16];
    EXPECT_EQ(orv_swprintf(wide, "%s%d", "ab\x80", 3), 4);
    EXPECT_EQ(std::wstring(wide), L"ab\x20AC"
                                  L"3");
}

TEST(OrvScanf, WideStringsCountsAndLimits) {
    LangScope scope(LANG_ENGLISH);
    wchar_t word[16];
    int n = 0;
    EXPECT_EQ(orv_scanf("abc 12", "%ws %d", word, &n), 2);
    EXPECT_EQ(std::wstring(word), L"abc");
    EXPECT_EQ(n, 12);

    int a = 0, count = -1, consumed = -1;
    wchar_t w2[16];
    char set[8];
    auto scan = [&](const char* src, const char* fmt, ...) {
        va_list args;
        va_start(args, fmt);
        int r = orv_scanf_low(src, &consumed, fmt, args);
        va_end(args);
        return r;
    };
    EXPECT_EQ(scan("7 xy zz", "%d%n %ws %[z]", &a, &count, w2, set), 3);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::wstring(w2), L"xy");
    EXPECT_STREQ(set, "zz");
    EXPECT_EQ(consumed, 7);

    int d[21];
    testing::internal::CaptureStdout();
    EXPECT_EQ(orv_scanf("1", "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d", &d[0], &d[1], &d[2], &d[3], &d[4],
                        &d[5], &d[6], &d[7], &d[8], &d[9], &d[10], &d[11], &d[12], &d[13], &d[14], &d[15],
                        &d[16], &d[17], &d[18], &d[19], &d[20]),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Too many arguments to be processed by orv_scanf\n");
    EXPECT_EQ(orv_scanf("1", "%X", &a), 0);
}

// Numbers printed and read while the calling thread's locale has "," as its decimal point. The
// locale is built with localedef from a small definition; glibc keeps memory of a locale loaded from
// LOCPATH, so it is loaded in a child process of the death-test kind, which ends without the exit
// handlers and reports what it saw on standard error.
TEST(OrvSprintf, NumbersKeepTheDecimalPointOfTheCLocale) {
    vbtest::TempDir dir;
    std::ofstream(dir.file("comma.src")) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                            "grouping 3;3\nEND LC_NUMERIC\n";
    // -c: the other categories are left undefined on purpose.
    vbtest::RunChild(
        {"/usr/bin/localedef", "-c", "-i", dir.file("comma.src"), "-f", "UTF-8", dir.file("comma")});
    if (vbtest::ReadFile(dir.file("comma/LC_NUMERIC")).empty()) GTEST_SKIP() << "localedef made no locale";
    EXPECT_EXIT(
        {
            LangScope scope(LANG_ENGLISH);
            vbtest::EnvGuard path("LOCPATH", dir.path().c_str());
            locale_t comma = newlocale(LC_NUMERIC_MASK, "comma", locale_t(0));
            if (!comma) std::_Exit(3);
            uselocale(comma);
            char own[16];
            std::snprintf(own, sizeof own, "%.1f", 1.5);
            double d = 0;
            const int got = orv_scanf("1.5", "%lf", &d);
            std::fprintf(stderr, "%s|%s|%d|%d", own, orv_sprintf(nullptr, "%.2f %g", 2.25, 0.5), got,
                         d == 1.5);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^1,5\\|2.25 0.5\\|1\\|1$");
}
