// Unicode conversion: safe-mode runs, the room rule, malformed safe-mode text, the currency sign,
// the code-set tables checked row by row against iconv for the same code set (with the differences
// from the published tables listed), and the label functions.
#include "vbase/modelfile/uc_unicode.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/wstostr.h"

#include "modelfile/uc_code_sets.h"
#include "modelfile/uc_unicode_impl.h"
#include "toolkit/lang_fixture.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

// Tables made for a language of the test's own (English: Latin-1 bytes, the euro sign at 0x80).
class Unicode : public ::testing::Test {
protected:
    Unicode() : scope_(LANG_ENGLISH) { uc_reset_tables(); }
    ~Unicode() override {
        implement__display_florin(0);
        uc_reset_tables();
    }
    vbtest::LangScope scope_;
};

std::wstring ToWide(const std::u16string& units, int safe = 1, int room = 256) {
    std::vector<wchar_t> out(static_cast<size_t>(room) + 1);
    OrvsafeUnicodeToSizedWstr_low(units.data(), static_cast<int>(units.size()), safe, out.data(), room);
    return out.data();
}

std::u16string ToUnicode(const std::wstring& text, int* result = nullptr) {
    char16_t out[256];
    const int r = OrvsafeWstrToSizedUnicode(text.c_str(), out, 256);
    if (result) *result = r;
    return out;
}

TEST_F(Unicode, CharactersOutsideTheLanguageTravelAsSafeModeRuns) {
    EXPECT_EQ(ToWide(u"\u4E2D"), L"=%%%IGC%=");
    EXPECT_EQ(ToWide(u"a\u4E2D\u6587b"), L"a=%%%IGCOB6%=b");
    int r = 0;
    EXPECT_TRUE(ToUnicode(L"a=%%%IGCOB6%=b", &r) == u"a\u4E2D\u6587b");
    EXPECT_EQ(r, 4);
    // Every unit comes back, also unpaired surrogates and a character beyond U+FFFF.
    std::u16string all;
    for (char16_t u : {u'x', char16_t(0xD83D), char16_t(0xDE00), char16_t(0xFFFF), char16_t(0x00E9),
                       u'\u20AC', char16_t(0xDC00)})
        all.push_back(u);
    EXPECT_TRUE(ToUnicode(ToWide(all)) == all);
    // Wide characters beyond U+FFFF are surrogate pairs on the UTF-16 side.
    char16_t units[8];
    EXPECT_EQ(OrvWstrToUnicode(L"\U0001F600", units), 2);
    EXPECT_EQ(units[0], 0xD83D);
    EXPECT_EQ(units[1], 0xDE00);
}

TEST_F(Unicode, MarkersAndSymbolsOnlyWhenTheyFitBelowTheRoom) {
    const std::u16string one = u"\u4E2D";
    wchar_t out[16];
    EXPECT_EQ(OrvsafeUnicodeToSizedWstr(one.data(), 1, out, 5), 9); // counts marker, symbols, end marker
    EXPECT_STREQ(out, L"=%%%");
    EXPECT_EQ(OrvsafeUnicodeToSizedWstr(one.data(), 1, out, 4), 9);
    EXPECT_STREQ(out, L"");
    EXPECT_EQ(OrvsafeUnicodeToSizedWstr(one.data(), 1, out, 10), 9);
    EXPECT_STREQ(out, L"=%%%IGC%=");
    // The wide-to-Unicode direction writes room - 1 units and a terminator.
    char16_t units[4];
    EXPECT_EQ(OrvsafeWstrToSizedUnicode(L"abcdef", units, 4), 3);
    EXPECT_TRUE(std::u16string(units) == u"abc");
}

TEST_F(Unicode, MalformedSafeModeTextIsAnError) {
    const wchar_t* const bad[] = {
        L"x=%%%",          // no input after the begin marker
        L"=%%%IG",         // input too short
        L"=%%%I",          // input too short
        L"=%%%@AA%=",      // '@' is not a symbol of the alphabet
        L"=%%%I\u00E9A%=", // a symbol that is not ASCII
        L"=%%%IzA%=",      // second symbol above 31
        L"=%%%IGC=%%%A%=", // begin marker inside a run
    };
    for (const wchar_t* text : bad) {
        int r = 0;
        ToUnicode(text, &r);
        EXPECT_EQ(r, -1) << static_cast<int>(std::wcslen(text));
    }
    // The output up to the error stays.
    int r = 0;
    EXPECT_TRUE(ToUnicode(L"ab=%%%@", &r) == u"ab");
    // A character the language has no Unicode for ends the text with an error, not a short success.
    EXPECT_TRUE(ToUnicode(L"ok\u4E2Dlost", &r) == u"ok");
    EXPECT_EQ(r, -1);
    // Without safe mode a unit outside the language ends the conversion with an error.
    wchar_t out[8];
    const std::u16string units = u"a\u4E2D";
    EXPECT_EQ(OrvsafeUnicodeToSizedWstr_low(units.data(), 2, 0, out, 8), -1);
    EXPECT_STREQ(out, L"a");
    EXPECT_EQ(OrvsafeWstrToSizedUnicode_low(nullptr, 1, reinterpret_cast<char16_t*>(out), 8), -1);
    EXPECT_EQ(OrvsafeWstrToSizedUnicode_low(L"a", 1, nullptr, 8), -1);
}

TEST_F(Unicode, CurrencySign) {
    // In this language the byte 0xA4 is U+00A4.
    char16_t units[4];
    EXPECT_EQ(uc_currency_switch(), 0);
    OrvWstrToUnicode(L"\u00A4", units);
    EXPECT_EQ(units[0], 0x20AC);
    int r = 0;
    EXPECT_TRUE(ToUnicode(L"\u00A4", &r) == u"\u20AC");
    EXPECT_EQ(implement__display_florin(1), 1);
    OrvWstrToUnicode(L"\u00A4", units);
    EXPECT_EQ(units[0], 0x00A4);
    EXPECT_TRUE(ToUnicode(L"\u00A4", &r) == u"\u00A4");
    EXPECT_EQ(uc_uni_to_wchar(0xE9), L'\u00E9');
    EXPECT_EQ(uc_uni_to_wchar(0x4E2D), 0);
    EXPECT_EQ(uc_uni_to_wchar(0x20AC), L'\u20AC');
}

// --- the code-set tables --------------------------------------------------------------------------

// One code converted by iconv, in the direction asked: true and the output bytes.
bool Iconv(const char* to, const char* from, const std::string& in, std::string* out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    char buf[16];
    char* ip = const_cast<char*>(in.data());
    char* op = buf;
    size_t il = in.size(), ol = sizeof buf;
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (rc == size_t(-1) || il != 0) return false;
    out->assign(buf, op);
    return true;
}

std::string Ucs4(uint32_t u) {
    return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

// Where glibc and the published tables differ. Each set's rows are one fewer than the published
// table's (which ends with a closing row), except where listed here.
struct Difference {
    const char* set;
    int rows;      // rows made from the converter
    int manyToOne; // codes whose character iconv writes back as another code
    const char* reason;
};
const Difference kDifferences[] = {
    {"Big5", 13911, 10,
     "glibc's BIG5 holds 200 codes beyond the published table, and maps ten pairs of codes to one "
     "character each"},
    {"Windows-1252", 256, 5,
     "the five bytes the code page leaves undefined stand for C1 controls, as Windows "
     "converts them; iconv has no bytes for those controls"},
    {"Windows-1253", 239, 0, "no published table of this page is listed"},
    {"Windows-1254", 249, 0, "no published table of this page is listed"},
};

const Difference* DifferenceOf(const char* set) {
    for (const Difference& d : kDifferences)
        if (std::strcmp(d.set, set) == 0) return &d;
    return nullptr;
}

TEST(CodeSets, EveryRowConvertsAndComesBackThroughIconv) {
    for (int i = 0; i < uc_code_set_count(); ++i) {
        const uc_code_set& set = uc_code_set_at(i);
        const std::vector<uc_code_row>& rows = uc_code_set_rows(i);
        const Difference* d = DifferenceOf(set.name);
        SCOPED_TRACE(set.name);
        if (d)
            EXPECT_EQ(static_cast<int>(rows.size()), d->rows) << d->reason;
        else
            EXPECT_EQ(static_cast<int>(rows.size()), set.publishedRows - 1);
        int manyToOne = 0;
        for (const uc_code_row& r : rows) {
            const std::string bytes = uc_code_bytes(set, r);
            std::string ucs;
            if (!Iconv("UCS-4LE", set.codeset, bytes, &ucs)) {
                // Only the C1 bytes of Windows-1252 are the layer's own.
                EXPECT_TRUE(std::strcmp(set.codeset, "CP1252") == 0 && r.unicode >= 0x80 && r.unicode <= 0x9F)
                    << std::hex << r.native;
                ++manyToOne;
                continue;
            }
            EXPECT_EQ(ucs, Ucs4(r.unicode)) << std::hex << r.native;
            std::string back;
            if (!Iconv(set.codeset, "UCS-4LE", Ucs4(r.unicode), &back) || back != bytes) ++manyToOne;
            if (set.layout == UcLayout::Jis0208) {
                // The Shift_JIS key is the same character in Shift_JIS.
                const std::string sjis{char(r.sjis >> 8), char(r.sjis)};
                std::string viaSjis;
                ASSERT_TRUE(Iconv("UCS-4LE", "SHIFT_JIS", sjis, &viaSjis)) << std::hex << r.sjis;
                if (viaSjis != ucs) ++manyToOne; // the few codes where glibc's two tables part
            }
        }
        EXPECT_EQ(manyToOne, d ? d->manyToOne : 0);
    }
}

TEST(CodeSets, LoadedTablesMapTheRowsOfTheLanguage) {
    struct Case {
        int language;
        int sets; // code sets of the language
    };
    for (const Case c : {Case{LANG_RUSSIAN, 1}, Case{LANG_JAPANESE, 3}, Case{LANG_FRENCH, 1}}) {
        vbtest::LangScope scope(c.language);
        std::vector<wchar_t> table(UC_UNICODE_ENTRIES, 0);
        uc_wide_pair* raw = nullptr;
        int count = 0;
        const int read = uc_load_code_set_tables(table.data(), &raw, &count);
        std::unique_ptr<uc_wide_pair, void (*)(void*)> pairs(raw, std::free);
        ASSERT_NE(pairs, nullptr);
        int rows = 0, sets = 0;
        for (int i = 0; i < uc_code_set_count(); ++i) {
            const uc_code_set& set = uc_code_set_at(i);
            if (set.language != c.language) continue;
            ++sets;
            for (const uc_code_row& r : uc_code_set_rows(i)) {
                ++rows;
                // In Japanese the wide character is the EUC code of the row; elsewhere its Unicode value.
                uint32_t want = r.unicode;
                if (set.layout == UcLayout::Jis0208) want = jis_to_euc(static_cast<uint16_t>(r.native));
                if (set.layout == UcLayout::Jis0212) want = jis_to_euc_ss3(static_cast<uint16_t>(r.native));
                if (set.layout == UcLayout::Jis0201) continue; // shares characters with the other two
                if (table[r.unicode] != static_cast<wchar_t>(want)) {
                    ADD_FAILURE() << set.name << " " << std::hex << r.native << " -> "
                                  << static_cast<uint32_t>(table[r.unicode]);
                    break;
                }
            }
        }
        EXPECT_EQ(sets, c.sets);
        EXPECT_GT(read, rows * 9 / 10) << c.language;
        for (int k = 1; k < count; ++k)
            ASSERT_LT(pairs.get()[k - 1].wide, pairs.get()[k].wide);
    }
}

TEST(CodeSets, ShiftJisUserArea) {
    EXPECT_EQ(uc_sjis_user_area(0xF040), 0xF000);
    EXPECT_EQ(uc_sjis_user_area(0xF8FC), 0xF8BC);
    EXPECT_EQ(uc_sjis_user_area(0xF93F + 1), 0);
    EXPECT_EQ(uc_sjis_user_area(0xF03F), 0);
    EXPECT_EQ(uc_sjis_user_area(0xEF50), 0);
}

TEST(Labels, ValueParts) {
    struct Case {
        const wchar_t* text;
        int mode;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"Label|  value", 1, L"value"},
        {L"Label|  value", 0, L"Label"},
        {L"Label|  value", 2, L"value"},
        {L"Label|  value", 3, L"Label|  value"},
        {L"no bar", 1, L"no bar"},
        {L"no bar", 2, L""},
        {L"a\\|b|c", 1, L"c"},
        {L"a\\|b|c", 0, L"a\\|b"},
        {L"a|b|c", 1, L"c"},
        {L"x| 'it\\'s' tail", 1, L"it's"},
    };
    for (const Case& c : cases) {
        wchar_t* v = uc_label_value(c.text, c.mode);
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, c.value) << c.mode;
        memmgr_freemem(v);
    }
    EXPECT_EQ(uc_label_value(nullptr, 1), nullptr);
    EXPECT_EQ(uc_trim_mode(), 1);
    uc_set_trim_mode(0);
    wchar_t* v = uc_label_value_default(L"L|v");
    EXPECT_STREQ(v, L"L");
    memmgr_freemem(v);
    uc_set_trim_mode(1);
    EXPECT_EQ(uc_option_3(), 1);
    EXPECT_EQ(uc_set_option_3(0), 0);
    EXPECT_EQ(uc_option_3(), 0);
    uc_set_option_3(1);
    wchar_t out[4];
    EXPECT_EQ(uc_copy_wstr_n(3, L"abcdef", out), 3);
    EXPECT_STREQ(out, L"abc");
}

} // namespace
