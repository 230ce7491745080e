// Text buffers with two forms, the conversions of the library's multibyte form, and Japanese mode.
#include "text_locale.h"
#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/toolkit/memmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>
#include <vector>

using vbtest::JapaneseLocale;
using vbtest::TextLocale;

namespace {

// Create takes the capacity in bytes, terminator included, and hands back where to write. The
// caller holds the one reference and must release it.
btkStrBuf* Narrow(const char* text) {
    char* t;
    btkStrBuf* b = btkStrBuf::Create(std::strlen(text) + 1, &t);
    std::strcpy(t, text);
    return b;
}

// Asking for the wide view also leaves a cached wide form in a narrow buffer, which several tests
// use as their set-up. The text is returned as a copy, so it outlives the buffer.
std::wstring Wide(btkStrBuf* b) {
    const wchar_t* w = nullptr;
    b->GetViews(nullptr, &w);
    return w ? w : L"<null>";
}

// One wide character per byte plus the terminator is room enough. The count that comes back
// includes the terminator, hence n - 1.
std::wstring MBToWide(const std::string& s) {
    std::vector<wchar_t> w(s.size() + 1);
    int n = btkMBToWide(s.c_str(), w.data());
    return std::wstring(w.data(), size_t(n - 1));
}

std::string WideToMB(const std::wstring& w) {
    // Four bytes per character covers the longest UTF-8 form.
    std::vector<char> s(4 * w.size() + 1);
    int n = btkWideToMB(s.data(), w.c_str());
    return std::string(s.data(), size_t(n - 1));
}

// One character through iconv, or 0 when iconv refuses it.
wchar_t IconvChar(const char* codeset, const std::string& bytes) {
    iconv_t cd = iconv_open("WCHAR_T", codeset);
    wchar_t w[4] = {};
    char* in = const_cast<char*>(bytes.data());
    size_t il = bytes.size(), ol = sizeof w;
    char* o = reinterpret_cast<char*>(w);
    size_t rc = iconv(cd, &in, &il, &o, &ol);
    iconv_close(cd);
    // Exactly one wide character must have been produced; bytes that give none or several count as
    // refused too.
    return rc == size_t(-1) || ol != sizeof w - sizeof(wchar_t) ? 0 : w[0];
}

// The result holds just the bytes produced, without a terminator, and is empty when iconv refuses
// the character.
std::string IconvBytes(const char* codeset, wchar_t c) {
    iconv_t cd = iconv_open(codeset, "WCHAR_T");
    char out[8];
    char* in = reinterpret_cast<char*>(&c);
    size_t il = sizeof c, ol = sizeof out;
    char* o = out;
    size_t rc = iconv(cd, &in, &il, &o, &ol);
    iconv_close(cd);
    return rc == size_t(-1) ? std::string() : std::string(out, sizeof out - ol);
}

} // namespace

TEST(btkStrBuf, ViewsAreMadeOnceInTheCharacterLocale) {
    TextLocale utf8("C.UTF-8");
    btkStrBuf* b = Narrow("h\xC3\xA9llo \xE2\x82\xAC");
    // The second form is not made until a view asks for it.
    EXPECT_FALSE(b->HasCachedForm());
    EXPECT_EQ(Wide(b), L"h\x00E9llo \x20AC");
    EXPECT_EQ(b->CachedSize(), 8 * sizeof(wchar_t)); // seven characters and the terminator
    const wchar_t* w1 = nullptr;
    const wchar_t* w2 = nullptr;
    b->GetViews(nullptr, &w1);
    b->GetViews(nullptr, &w2);
    EXPECT_EQ(w1, w2); // cached, not made again
    b->Release();

    // A wide buffer's narrow view.
    wchar_t* wt;
    // The capacity of a wide buffer is in bytes as well: three characters and the terminator.
    btkStrBuf* wb = btkStrBuf::CreateWide(4 * sizeof(wchar_t), &wt);
    std::wcscpy(wt, L"\x00E9\x4E2D!");
    const char* mb = nullptr;
    wb->GetViews(&mb, nullptr);
    EXPECT_STREQ(mb, "\xC3\xA9\xE4\xB8\xAD!");
    wb->Release();
}

TEST(btkStrBuf, InvalidTextConvertsWithTheDefaultCharacter) {
    TextLocale utf8("C.UTF-8");
    // The literal is in two pieces because 'b' is a hexadecimal digit and would otherwise be read
    // as part of the escape. Each bad byte, the cut-off lead byte at the end included, gives one
    // U+FFFD.
    btkStrBuf* b = Narrow("a\xFF"
                          "b\xC3");
    EXPECT_EQ(Wide(b), L"a\xFFFD"
                       L"b\xFFFD");
    b->Release();

    TextLocale c("C"); // Windows-1252: a character outside it becomes '?'
    wchar_t* wt;
    btkStrBuf* wb = btkStrBuf::CreateWide(3 * sizeof(wchar_t), &wt);
    std::wcscpy(wt, L"\x4E2D\x00E9");
    const char* mb = nullptr;
    wb->GetViews(&mb, nullptr);
    EXPECT_STREQ(mb, "?\xE9");
    // Resizing to the other form with keep and no cached form converts the same way.
    wb->Changed();
    // The narrow view made above would otherwise be taken over as it is, and the resize would have
    // nothing to convert.
    EXPECT_FALSE(wb->HasCachedForm());
    char* text;
    // A resize may return another buffer, so the old pointer must be replaced by the result.
    wb = wb->ResizeNarrow(8, &text, true);
    EXPECT_STREQ(text, "?\xE9");
    wb->Release();
}

TEST(btkStrBuf, SharedBufferIsCopiedForTheWriter) {
    TextLocale c("C");
    btkStrBuf* a = Narrow("shared");
    const char* view = nullptr;
    btkStrBuf* other = a->AddRef(&view, nullptr);
    EXPECT_EQ(other, a);
    EXPECT_EQ(a->RefCount(), 2);
    char* text;
    // Because two holders share the buffer, the writer gets a new one and its reference to the old
    // one is given up, which takes the count from 2 to 1.
    btkStrBuf* mine = a->ResizeNarrow(16, &text, true);
    EXPECT_NE(mine, a);
    EXPECT_STREQ(text, "shared");
    std::strcpy(text, "changed");
    EXPECT_STREQ(view, "shared"); // the other holder keeps the old text
    EXPECT_EQ(a->RefCount(), 1);
    mine->Release();
    // This is the reference taken as "other"; the writer's own went with the resize.
    a->Release();
}

TEST(btkStrBuf, SoleHolderTakesTheCachedFormWithoutConverting) {
    TextLocale utf8("C.UTF-8");
    btkStrBuf* b = Narrow("\xC3\xA9t\xC3\xA9");
    ASSERT_EQ(Wide(b), L"\x00E9t\x00E9");
    // Three characters and the terminator, 16 bytes. The narrow text has a capacity of 6: two
    // bytes for each accented letter, one for 't' and one for the terminator.
    size_t size = b->CachedSize();
    wchar_t* text;
    btkStrBuf* same = b->ResizeWide(size, &text, true); // reallocated: 6 bytes of room < 16
    EXPECT_TRUE(same->IsWide());
    // The cached form has become the text itself, so none is left beside it.
    EXPECT_FALSE(same->HasCachedForm());
    EXPECT_EQ(std::wstring(text), L"\x00E9t\x00E9");
    same->Release();

    // With room enough the text is overwritten in place by the cached form.
    char* t;
    btkStrBuf* big = btkStrBuf::Create(64, &t);
    std::strcpy(t, "ab");
    ASSERT_EQ(Wide(big), L"ab");
    // The 12 bytes needed fit into the 64 there are, so the buffer and its capacity stay the same.
    btkStrBuf* kept = big->ResizeWide(3 * sizeof(wchar_t), &text, true);
    EXPECT_EQ(kept, big);
    EXPECT_EQ(kept->Capacity(), 64u);
    EXPECT_EQ(std::wstring(text), L"ab");
    kept->Release();
}

TEST(btkStrBuf, ChangedDropsTheStaleCachedForm) {
    TextLocale c("C");
    btkStrBuf* b = Narrow("old");
    EXPECT_EQ(Wide(b), L"old");
    char* text;
    b = b->ResizeNarrow(4, &text, true);
    std::strcpy(text, "new");
    // Writing through the pointer does not tell the buffer anything. Changed must follow the
    // write, or the next wide view would still be the cached "old".
    b->Changed();
    EXPECT_EQ(Wide(b), L"new");
    b->Release();
}

// The id is compared by content, so a copy at another address matches, while a shorter or
// different text and null do not. A match returns the buffer without adding a reference, as the
// count of 1 at the end shows.
TEST(btkStrBuf, QueryInterfaceAnswersOnlyItsId) {
    btkStrBuf* b = Narrow("x");
    const char* mb = nullptr;
    EXPECT_STREQ(b->GetInterfaceId(), "J-03");
    EXPECT_EQ(b->QueryInterface(b->GetInterfaceId(), &mb, nullptr), b);
    EXPECT_STREQ(mb, "x");
    std::string copy = "J-03";
    EXPECT_EQ(b->QueryInterface(copy.c_str(), nullptr, nullptr), b);
    EXPECT_EQ(b->QueryInterface("J-0", nullptr, nullptr), nullptr);
    EXPECT_EQ(b->QueryInterface("J-04", nullptr, nullptr), nullptr);
    EXPECT_EQ(b->QueryInterface(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(b->RefCount(), 1);
    b->Release();
}

using btkStrBufDeathTest = ::testing::Test;

TEST(btkStrBufDeathTest, ZeroCapacityIsFatal) {
    EXPECT_EXIT(btkStrBuf::Create(0, nullptr), ::testing::ExitedWithCode(1), "");
    // The buffer is made inside the statement, so it exists only in the process that is meant to
    // exit.
    EXPECT_EXIT(
        {
            btkStrBuf* b = Narrow("x");
            char* t;
            b->ResizeNarrow(0, &t, false);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(btkMBToWide, FollowsTheSystemCodePage) {
    TextLocale utf8("C.UTF-8");
    EXPECT_EQ(MBToWide("h\xC3\xA9 \xFF"), L"h\x00E9 \xFFFD");
    EXPECT_EQ(WideToMB(L"h\x00E9"), "h\xC3\xA9");
    TextLocale c("C");
    // Under the "C" locale single bytes are read as Windows-1252, where 0x80 is the euro sign.
    EXPECT_EQ(MBToWide("\x80\xE9"), L"\x20AC\x00E9");
    // A character with no bytes in the code page becomes one space, and what follows goes on.
    EXPECT_EQ(WideToMB(L"a\x4E2D"
                       L"b"),
              "a b");
}

TEST(JapaneseMode, LanguageSetUpTurnsItOn) {
    {
        JapaneseLocale ja;
        EXPECT_EQ(btkGetJapaneseMode(), 1);
        EXPECT_EQ(vbp::RuntimeCodePage(), 932);
    }
    {
        // LANG alone would not ask for Japanese here; the mode has to come from ORV_LANG.
        vbtest::EnvGuard lang("LANG", "C"), orv("ORV_LANG", "japanese");
        // The mode is cleared first, so that the 1 below can only come from btkInitLanguage.
        btkSetJapaneseMode(0);
        btkInitLanguage();
        EXPECT_EQ(btkGetJapaneseMode(), 1);
        // The mode is global and outlasts the block, so it is put back by hand.
        btkSetJapaneseMode(0);
    }
    {
        vbtest::EnvGuard lang("LANG", "C.UTF-8"), orv("ORV_LANG", nullptr);
        vbp::RuntimeLocaleReset();
        btkInitLanguage();
        EXPECT_EQ(btkGetJapaneseMode(), 0);
        EXPECT_EQ(vbp::RuntimeCodePage(), 65001);
        vbp::RuntimeLocaleReset();
    }
}

TEST(JapaneseMode, EucPairsAndHalfWidthKatakana) {
    JapaneseLocale ja;
    std::wstring kanji = MBToWide("\xB0\xA1");
    ASSERT_EQ(kanji.size(), 1u);
    // The library's multibyte form is EUC-JP here, while the expected value is read from CP932: B0
    // A1 and 88 9F are the same character in the two encodings.
    EXPECT_EQ(kanji[0], IconvChar("CP932", "\x88\x9F"));
    EXPECT_EQ(WideToMB(kanji), "\xB0\xA1");
    // Half-width katakana take two bytes in EUC-JP, 0x8E and then the byte that stands alone in
    // CP932.
    std::wstring kana = MBToWide("\x8E\xB1");
    ASSERT_EQ(kana.size(), 1u);
    EXPECT_EQ(kana[0], IconvChar("CP932", "\xB1"));
    EXPECT_EQ(WideToMB(kana), "\x8E\xB1");
    EXPECT_EQ(MBToWide("a\xA4\xA2z"), L"a\x3042z");
    // A lead byte at the end takes 0xFF as its pair: one default character, the NUL not passed.
    EXPECT_EQ(MBToWide("a\xB0"), L"a\xFFFD");
    EXPECT_EQ(MBToWide("\x8E"), L"\xFFFD");
    // Unmappable characters become one space each.
    EXPECT_EQ(WideToMB(L"x\x0E01y"), "x y");
}

TEST(JapaneseMode, AgreesWithIconvOnTheJisX0208Table) {
    JapaneseLocale ja;
    int checked = 0;
    // Rows 85 to 94 are the user-defined area, which CP932 as iconv has it does not map.
    for (int row = 1; row <= 84; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            // An EUC-JP pair is the row and the cell, each raised by 0xA0: row 16, cell 1 is B0
            // A1.
            std::string euc = {char(0xA0 + row), char(0xA0 + cell)};
            wchar_t oracle = IconvChar("EUC-JP-MS", euc);
            // Places without a character in the table are skipped, not counted as failures.
            if (!oracle) continue;
            // The Shift-JIS pair of the JIS row and cell, by the published row/cell arithmetic.
            int s1 = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
            // Two rows share one lead byte, the odd row in the lower half of the second byte and
            // the even row from 0x9F on. Row 16, cell 1 gives 0x88 and 0x9F. In odd rows the extra
            // one from cell 64 on steps over 0x7F, just as lead bytes jump from 0x9F to 0xE0 after
            // row 62.
            int s2 = (row % 2) ? cell + (cell <= 63 ? 0x3F : 0x40) : cell + 0x9E;
            std::string sjis = {char(s1), char(s2)};
            std::wstring w = MBToWide(euc);
            ASSERT_EQ(w.size(), 1u) << row << "-" << cell;
            EXPECT_EQ(w[0], IconvChar("CP932", sjis)) << row << "-" << cell;
            EXPECT_EQ(w[0], oracle) << row << "-" << cell;
            // Back: the pair that CP932 gives the character, in EUC-JP form.
            EXPECT_EQ(WideToMB(w), IconvBytes("EUC-JP-MS", w[0])) << row << "-" << cell;
            ++checked;
        }
    }
    // Without this the test would also pass if iconv refused every pair and the loop checked
    // nothing.
    EXPECT_GT(checked, 6800);
}

TEST(btkLocaleMBToMB, ResultsAndSizes) {
    TextLocale utf8("C.UTF-8");
    {
        JapaneseLocale ja; // locale text is CP932, the library's form EUC-JP
        char out[8];
        EXPECT_EQ(btkLocaleMBToMB("\x88\x9F"
                                  "a",
                                  out, sizeof out),
                  0);
        EXPECT_STREQ(out, "\xB0\xA1"
                          "a");
        EXPECT_EQ(btkMBToLocaleMB("\xB0\xA1"
                                  "a",
                                  out, sizeof out),
                  0);
        EXPECT_STREQ(out, "\x88\x9F"
                          "a");
    }
    TextLocale again("C.UTF-8");
    char dst[4] = {'k', 'e', 'e', 'p'};
    // A positive result is the size needed, terminator included, and the destination is left
    // untouched; 0 means success and -1 invalid text.
    EXPECT_EQ(btkLocaleMBToMB("abcd", dst, 4), 5); // one byte too small: the size needed
    EXPECT_EQ(std::string(dst, 4), "keep");
    char ok[5];
    EXPECT_EQ(btkLocaleMBToMB("abcd", ok, 5), 0);
    EXPECT_STREQ(ok, "abcd");
    EXPECT_EQ(btkLocaleMBToMB("a\xFF", ok, 5), -1); // not valid in the locale
    // Above 8192 bytes the scratch space comes from the heap.
    std::string big(20000, 'x');
    // Room for exactly the text and its terminator must be enough.
    std::vector<char> out(big.size() + 1);
    EXPECT_EQ(btkMBToLocaleMB(big.c_str(), out.data(), out.size()), 0);
    EXPECT_EQ(std::string(out.data()), big);
}

TEST(btkTextHelpers, SmallFunctions) {
    TextLocale utf8("C.UTF-8");
    EXPECT_EQ(btkMBCharCount("h\xC3\xA9"), 2);
    EXPECT_EQ(btkMBCharCount(""), 0);
    // A tiny value in place of a pointer counts as empty text and must not be read through.
    EXPECT_EQ(btkMBCharCount(reinterpret_cast<const char*>(200)), 0);
    char* d = btkStrDup("copy");
    EXPECT_STREQ(d, "copy");
    // The btk copies come from new[] and are freed with delete[]; the util_strdup copy below goes
    // back through memmgr_freemem instead.
    delete[] d;
    EXPECT_EQ(btkStrDup(nullptr), nullptr);
    char* m = btkWideToMBDup(L"\x00E9");
    EXPECT_STREQ(m, "\xC3\xA9");
    delete[] m;
    char* u = util_strdup("u");
    EXPECT_STREQ(u, "u");
    memmgr_freemem(u);

    char buf[8];
    char* cur = buf;
    size_t room = sizeof buf;
    // Each put stores the text with its terminator, then moves the cursor and lowers the room: 8
    // falls to 4 after "abc" and to 1 after "de". The refused put takes nothing from the room.
    EXPECT_TRUE(btkBufPutString(&cur, &room, "abc"));
    EXPECT_TRUE(btkBufPutString(&cur, &room, "de"));
    EXPECT_FALSE(btkBufPutString(&cur, &room, "xy")); // 3 bytes do not fit in 2
    EXPECT_EQ(room, 1u);
    const char* rc = buf;
    // The two stored strings take 4 and 3 bytes. Each get uses up one string with its terminator,
    // and with nothing left it returns false.
    size_t left = 7;
    const char* s = nullptr;
    EXPECT_TRUE(btkBufGetString(&rc, &left, &s));
    EXPECT_STREQ(s, "abc");
    EXPECT_TRUE(btkBufGetString(&rc, &left, &s));
    EXPECT_STREQ(s, "de");
    EXPECT_EQ(left, 0u);
    EXPECT_FALSE(btkBufGetString(&rc, &left, &s));
}
