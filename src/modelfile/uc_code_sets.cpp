// The code-set tables, made from the system's converters, and their loader.
#include "modelfile/uc_code_sets.h"

#include "platform/codepage.h"
#include "vbase/modelfile/uc_unicode.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/wstostr.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Builds rows that tie native codes to Unicode values, and fills a Unicode-to-wide table for the
// current language from them. codeSpace lists the codes of a set, uc_code_bytes spells each as
// bytes, and makeRows keeps those the system's converter accepts. uc_code_set_rows caches the
// result under a lock, so the cost falls on the first request. uc_load_code_set_tables sends the
// rows of the language's sets through loaderBytes and languageChar, and can also return the
// reverse list sorted by wide character.
constexpr int kTraceLevel = 8642633;

// The order matters: the loader walks the array from the top and keeps the first value found for a
// Unicode entry, so JIS X 0201 goes before JIS X 0208 and 0212. The last number includes a closing
// row: JIS X 0201 has 95 + 63 = 158 codes and is listed as 159.
const uc_code_set kSets[] = {
    {"JIS X 0201", "SHIFT_JIS", LANG_JAPANESE, UcLayout::Jis0201, 0, 0, 159},
    {"JIS X 0208", "EUC-JP", LANG_JAPANESE, UcLayout::Jis0208, 0, 0, 6880},
    {"JIS X 0212", "EUC-JP", LANG_JAPANESE, UcLayout::Jis0212, 0, 0, 6068},
    {"KS X 1001 Hangul", "EUC-KR", LANG_KOREAN, UcLayout::Euc94, 0x30, 0x48, 2351},
    {"Big5", "BIG5", LANG_CHINESE_TW, UcLayout::Big5, 0, 0, 13711},
    {"GB 2312", "EUC-CN", LANG_CHINESE_CN, UcLayout::Euc94, 0x21, 0x7E, 7446},
    {"Windows-1252", "CP1252", LANG_FRENCH, UcLayout::SingleByte, 0, 0, 257},
    {"Windows-1252", "CP1252", LANG_GERMAN, UcLayout::SingleByte, 0, 0, 257},
    {"Windows-1252", "CP1252", LANG_ITALIAN, UcLayout::SingleByte, 0, 0, 257},
    {"Windows-1252", "CP1252", LANG_SPANISH, UcLayout::SingleByte, 0, 0, 257},
    {"Windows-1252", "CP1252", LANG_PORTUGUESE, UcLayout::SingleByte, 0, 0, 257},
    {"ISO-8859-8", "ISO-8859-8", LANG_HEBREW, UcLayout::SingleByte, 0, 0, 221},
    {"Windows-1251", "CP1251", LANG_RUSSIAN, UcLayout::SingleByte, 0, 0, 256},
    {"Windows-1253", "CP1253", LANG_GREEK, UcLayout::SingleByte, 0, 0, 0},
    {"Windows-1254", "CP1254", LANG_TURKISH, UcLayout::SingleByte, 0, 0, 0},
};
constexpr int kSetCount = sizeof kSets / sizeof kSets[0];

// Every code of a set's code space, in order.
std::vector<uc_code_row> codeSpace(const uc_code_set& s) {
    std::vector<uc_code_row> codes;
    auto add = [&](uint32_t native, uint32_t sjis) { codes.push_back({native, sjis, 0}); };
    switch (s.layout) {
    case UcLayout::SingleByte:
        for (uint32_t b = 0; b < 256; ++b)
            add(b, 0);
        break;
    case UcLayout::Jis0201:
        for (uint32_t b = 0x20; b <= 0x7E; ++b)
            add(b, 0);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b)
            add(b, 0);
        break;
    case UcLayout::Jis0208:
    case UcLayout::Jis0212:
    case UcLayout::Euc94: {
        // Only Euc94 takes its rows from the set. Hangul rows 0x30 to 0x48 are 25 rows of 94
        // cells, so 2350 codes.
        const int first = s.layout == UcLayout::Euc94 ? s.firstRow : 0x21;
        const int last = s.layout == UcLayout::Euc94 ? s.lastRow : 0x7E;
        for (int row = first; row <= last; ++row)
            for (int cell = 0x21; cell <= 0x7E; ++cell) {
                uint32_t sjis = 0;
                if (s.layout == UcLayout::Jis0208) {
                    // jis_to_sjis rewrites both bytes in place, so it gets copies and row and cell
                    // stay whole for the native code. Row 0x21, cell 0x21 gives native 0x2121 and
                    // Shift_JIS 0x8140.
                    unsigned char a = static_cast<unsigned char>(row), b = static_cast<unsigned char>(cell);
                    jis_to_sjis(&a, &b);
                    sjis = uint32_t{a} << 8 | b;
                }
                add(static_cast<uint32_t>(row << 8 | cell), sjis);
            }
        break;
    }
    case UcLayout::Big5:
        for (uint32_t lead = 0xA1; lead <= 0xF9; ++lead) {
            // Trail bytes skip 0x7F to 0xA0, hence two loops: 63 + 94 = 157 codes for each lead.
            for (uint32_t trail = 0x40; trail <= 0x7E; ++trail)
                add(lead << 8 | trail, 0);
            for (uint32_t trail = 0xA1; trail <= 0xFE; ++trail)
                add(lead << 8 | trail, 0);
        }
        break;
    }
    return codes;
}

std::vector<uc_code_row> makeRows(const uc_code_set& s) {
    std::vector<uc_code_row> rows;
    const int cp = vbp::CodePageOfCodeset(s.codeset);
    if (cp < 0) return rows;
    for (uc_code_row r : codeSpace(s)) {
        const std::string bytes = uc_code_bytes(s, r);
        wchar_t w = 0;
        if (!vbp::BytesToWideChar(cp, bytes.data(), bytes.size(), &w)) continue;
        if (w == 0 && r.native != 0) continue;
        // Values must fit 16 bits because the loader uses them as an index into the caller's
        // table. A code that gives kDefaultWideChar is treated as having no character.
        if (static_cast<uint32_t>(w) > 0xFFFF || w == vbp::kDefaultWideChar) continue;
        r.unicode = static_cast<uint32_t>(w);
        rows.push_back(r);
    }
    return rows;
}

// The bytes of a row the way the language's conversion sees them: Japanese codes go from Shift_JIS
// to JIS to EUC-JP through the toolkit's arithmetic.
std::string loaderBytes(const uc_code_set& s, const uc_code_row& r) {
    if (s.layout != UcLayout::Jis0208) return uc_code_bytes(s, r);
    unsigned char a = static_cast<unsigned char>(r.sjis >> 8), b = static_cast<unsigned char>(r.sjis);
    sjis_to_jis(&a, &b);
    unsigned char euc[4] = {};
    const int n = euc_encode_char(euc, jis_to_euc(static_cast<uint16_t>(a << 8 | b)));
    return std::string(reinterpret_cast<char*>(euc), static_cast<size_t>(n));
}

// The wide character the current language makes of a row's bytes.
bool languageChar(const std::string& bytes, wchar_t* w) {
    if (lang_is_japanese())
        return orv_mbtowc(w, bytes.c_str(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    return vbp::BytesToWideChar(lang_codepage(-1), bytes.data(), bytes.size(), w);
}

} // namespace

int uc_code_set_count() {
    return kSetCount;
}

const uc_code_set& uc_code_set_at(int index) {
    return kSets[std::clamp(index, 0, kSetCount - 1)];
}

const std::vector<uc_code_row>& uc_code_set_rows(int index) {
    // The vectors are neither freed nor changed once built, so the returned references stay valid
    // after the lock is released.
    static std::vector<uc_code_row>* tables[kSetCount] = {};
    static std::mutex lock;
    const int i = std::clamp(index, 0, kSetCount - 1);
    std::lock_guard<std::mutex> hold(lock);
    // Layout is part of the comparison because JIS X 0208 and 0212 both use EUC-JP yet have
    // different rows. Only lower indexes are searched, so German reuses the Windows-1252 rows if
    // French has already made them.
    if (!tables[i]) {
        // Sets that share a code set share its rows.
        for (int j = 0; j < i; ++j)
            if (tables[j] && kSets[j].layout == kSets[i].layout &&
                std::string(kSets[j].codeset) == kSets[i].codeset && kSets[j].firstRow == kSets[i].firstRow)
                tables[i] = tables[j];
        if (!tables[i]) tables[i] = new std::vector<uc_code_row>(makeRows(kSets[i]));
    }
    return *tables[i];
}

std::string uc_code_bytes(const uc_code_set& set, const uc_code_row& row) {
    const uint32_t c = row.native;
    switch (set.layout) {
    case UcLayout::SingleByte:
    case UcLayout::Jis0201:
        return std::string(1, static_cast<char>(c));
    case UcLayout::Jis0208:
        return {static_cast<char>((c >> 8) | 0x80), static_cast<char>((c & 0xFF) | 0x80)};
    case UcLayout::Jis0212:
        // The 0x8F prefix makes a three-byte EUC-JP code, which keeps it apart from the JIS X 0208
        // code with the same row and cell.
        return {'\x8F', static_cast<char>((c >> 8) | 0x80), static_cast<char>((c & 0xFF) | 0x80)};
    case UcLayout::Euc94: {
        // Both bytes are at most 0x7E, so adding 0x80 to each never carries: 0x3021 becomes
        // 0xB0A1.
        const uint32_t e = c + 0x8080;
        return {static_cast<char>(e >> 8), static_cast<char>(e & 0xFF)};
    }
    case UcLayout::Big5:
        return {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    return std::string();
}

extern "C" int uc_load_code_set_tables(wchar_t* unicode_to_wide, uc_wide_pair** pairs, int* pair_count) {
    if (pairs) *pairs = nullptr;
    if (pair_count) *pair_count = 0;
    // The table must hold UC_UNICODE_ENTRIES initialised entries: nonzero values already there are
    // kept and also go into the pair list.
    if (!unicode_to_wide) return 0;
    // The tables of the current language, each code through the language's own conversion.
    const int language = lang_get_language();
    int read = 0;
    for (int i = 0; i < kSetCount; ++i) {
        const uc_code_set& s = kSets[i];
        if (s.language != language) continue;
        int failed = 0, good = 0;
        for (const uc_code_row& r : uc_code_set_rows(i)) {
            wchar_t w = 0;
            // A code that converts to wide 0 counts as failed, since 0 marks an empty entry in the
            // table.
            if (!languageChar(loaderBytes(s, r), &w) || !w) {
                ++failed;
                if (dbg_level_active(kTraceLevel))
                    dbg_printf("Unable to convert char-#[%d] [%X] \n", good + failed, r.native);
                continue;
            }
            wchar_t& entry = unicode_to_wide[r.unicode];
            if (entry && entry != w && dbg_level_active(kTraceLevel))
                dbg_printf("UNICODE: for 0x%x value 0x%x overwrites by 0x%x\n", r.unicode,
                           static_cast<unsigned>(entry), static_cast<unsigned>(w));
            // The first nonzero value stays, even one the caller put there. good rises either way,
            // so the returned total counts converted codes, not filled entries.
            if (!entry) entry = w;
            ++good;
        }
        if (dbg_level_active(kTraceLevel)) dbg_printf("\t [Read %d codes, Failed %d codes]\n", good, failed);
        read += good;
    }
    if (dbg_level_active(kTraceLevel)) dbg_printf("Read %d codes\n", read);
    if (pairs) {
        std::vector<uc_wide_pair> list;
        for (uint32_t u = 1; u < UC_UNICODE_ENTRIES; ++u)
            if (unicode_to_wide[u]) list.push_back({unicode_to_wide[u], static_cast<char16_t>(u)});
        std::stable_sort(list.begin(), list.end(),
                         [](const uc_wide_pair& a, const uc_wide_pair& b) { return a.wide < b.wide; });
        // The spare element keeps the request above zero bytes for an empty list; it is left unset
        // and not counted. The block comes from malloc, so the caller releases it with free.
        auto* out = static_cast<uc_wide_pair*>(std::malloc((list.size() + 1) * sizeof(uc_wide_pair)));
        if (out) {
            std::copy(list.begin(), list.end(), out);
            *pairs = out;
            if (pair_count) *pair_count = static_cast<int>(list.size());
        }
    }
    return read;
}
