// Wide text and Unicode: the tables of the current language, the safe mode, the currency sign,
// label values and the option words.
#include "vbase/modelfile/uc_unicode.h"

#include "modelfile/uc_unicode_impl.h"
#include "platform/codepage.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/wstostr.h"
#include "toolkit/wstostr_internal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Converts wide text of the current language to and from 16-bit Unicode units, and picks values
// out of label texts. tables() builds one shared set of tables on first use, and the conversions
// read it; uc_reset_tables drops it so that the next use builds it again for the language then
// set. Units the language lacks travel in safe mode as three ASCII symbols each between a begin
// and an end marker, written by OrvsafeUnicodeToSizedWstr_low and read back by
// OrvsafeWstrToSizedUnicode_low. The currency switch changes what one wide character means on the
// way to Unicode. The label functions and the option words don't use the tables.
constexpr char kAlphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
static_assert(sizeof kAlphabet - 1 == 64, "one symbol per six-bit value");
// Neither "=" nor "%" is in kAlphabet, so a marker can't be mistaken for symbols inside an encoded
// run. A lone unit 0x20AC that the language lacks is written as "=%%%74B%=".
constexpr wchar_t kBegin[] = L"=%%%";
constexpr wchar_t kEnd[] = L"%=";
// Lies above 31 as well as above 63, so the range test on the second and third symbols rejects it
// too.
constexpr uint16_t kNoSymbol = 65535;
constexpr int kTraceLevel = 8642633;
constexpr int kUnitTraceLevel = 288511561;
constexpr char16_t kEuro = 0x20AC;
constexpr char16_t kCurrencySign = 0x00A4;

// A zero in toWide means that the language has no such character. pairs must stay sorted by wide,
// because toUnicode and setCurrencyPair search it by halving.
struct Tables {
    std::vector<wchar_t> toWide;     // by Unicode value
    std::vector<uc_wide_pair> pairs; // by wide character
    uint16_t symbolValue[127];       // by ASCII code
    wchar_t currency = 0;
};

// Guards building, dropping and changing the tables. Conversions read them after tables() has
// released it.
std::mutex g_lock;
Tables* g_tables = nullptr;
// 0 turns the currency character into the euro sign, anything else into 0xA4.
std::atomic<int> g_currencySwitch{0};
std::atomic<int> g_trimMode{1};
std::atomic<int> g_options[4] = {1, 1, 1, 1};

// Whether the wide character converts to the language's bytes and back to itself alone: the
// conversions of orv_wctomb and orv_mbtowc, without their report of each character that fails.
bool roundTrips(wchar_t w) {
    if (lang_is_japanese()) {
        if (w > 0xFFFF) return false;
        unsigned char bytes[4] = {};
        const int n = euc_encode_char(bytes, static_cast<uint16_t>(w));
        uint16_t back = 0;
        return n > 0 && euc_decode_char(&back, bytes, n) == n && back == w;
    }
    const int cp = lang_codepage(-1);
    char bytes[vbp::kCodePageMaxBytes] = {};
    const int n = vbp::WideCharToBytes(cp, w, bytes);
    wchar_t back = 0;
    // Comparing with the original rejects a converter's substitutes: a character replaced by a
    // similar one comes back different.
    return n > 0 && vbp::BytesToWideChar(cp, bytes, static_cast<size_t>(n), &back) && back == w;
}

// Changes only the way from wide to Unicode; toWide keeps its entry. A missing pair is inserted at
// the position lower_bound found, which keeps the order. The caller holds g_lock or has not yet
// published the tables.
void setCurrencyPair(Tables& t, int on) {
    const char16_t target = on ? kCurrencySign : kEuro;
    auto it = std::lower_bound(t.pairs.begin(), t.pairs.end(), t.currency,
                               [](const uc_wide_pair& p, wchar_t w) { return p.wide < w; });
    if (it != t.pairs.end() && it->wide == t.currency) {
        it->unicode = target;
        return;
    }
    t.pairs.insert(it, uc_wide_pair{t.currency, target});
}

Tables& tables() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_tables) return *g_tables;
    auto* t = new Tables;
    t->toWide.assign(UC_UNICODE_ENTRIES, 0);
    for (uint32_t u = 1; u < UC_UNICODE_ENTRIES; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue; // halves of pairs are no characters
        // Supported characters map to their own value, so the table is an identity with zeros
        // where the round trip fails.
        if (roundTrips(static_cast<wchar_t>(u))) t->toWide[u] = static_cast<wchar_t>(u);
    }
    for (uint32_t u = 1; u < UC_UNICODE_ENTRIES; ++u)
        if (t->toWide[u]) t->pairs.push_back({t->toWide[u], static_cast<char16_t>(u)});
    std::stable_sort(t->pairs.begin(), t->pairs.end(),
                     [](const uc_wide_pair& a, const uc_wide_pair& b) { return a.wide < b.wide; });
    // The currency character: the wide character of the language's byte 0xA4.
    const char currencyByte[2] = {'\xA4', '\0'};
    wchar_t w = 0;
    const bool converted = lang_is_japanese() ? orv_mbtowc(&w, currencyByte, 1) == 1
                                              : vbp::BytesToWideChar(lang_codepage(-1), currencyByte, 1, &w);
    if (converted && w) {
        t->currency = w;
    } else {
        dbg_order_debug("SetUpTables", "no wchar_t for florin (%x); using default", 0xA4);
        t->currency = 0xA4;
    }
    // Reads the stored switch, so a setting made before the first build, or before a reset,
    // carries over into the new tables.
    setCurrencyPair(*t, g_currencySwitch.load());
    std::fill(std::begin(t->symbolValue), std::end(t->symbolValue), kNoSymbol);
    for (int v = 0; v < 64; ++v) {
        const int c = static_cast<unsigned char>(kAlphabet[v]);
        if (c > 126) {
            dbg_err_crash("SetUpTables", "SetUpTables: array index %d exceeds maximum value %d", c, 126);
            continue;
        }
        // "-" gets 0, "0" to "9" get 1 to 10, "A" gets 11 and "z" gets 63.
        t->symbolValue[c] = static_cast<uint16_t>(v);
    }
    if (dbg_level_active(kTraceLevel)) {
        dbg_printf("\n\tFILLED UNICODE->WCHAR_T TABLE\n");
        for (uint32_t u = 1; u < UC_UNICODE_ENTRIES; ++u)
            if (t->toWide[u]) dbg_printf("%04x -> %04x\n", u, static_cast<unsigned>(t->toWide[u]));
        dbg_printf("\n\tWCHAR_T->UNICODE TABLE\n");
        for (const uc_wide_pair& p : t->pairs)
            dbg_printf("%04x -> %04x\n", static_cast<unsigned>(p.wide), static_cast<unsigned>(p.unicode));
    }
    g_tables = t;
    return *t;
}

// The Unicode value of a wide character; false when the language has none.
bool toUnicode(const Tables& t, wchar_t w, char16_t* u) {
    auto it = std::lower_bound(t.pairs.begin(), t.pairs.end(), w,
                               [](const uc_wide_pair& p, wchar_t x) { return p.wide < x; });
    if (it == t.pairs.end() || it->wide != w) return false;
    *u = it->unicode;
    return true;
}

std::string narrow(const wchar_t* w) {
    return w ? wstostr_string(w, std::wcslen(w)) : std::string();
}

// A symbol's value: 0 to 63, or kNoSymbol (also for the non-ASCII and "@").
uint16_t symbol(const Tables& t, wchar_t c) {
    // wchar_t can be signed, so the lower bound is tested before it serves as an index.
    return c >= 0 && c < 127 ? t.symbolValue[c] : kNoSymbol;
}

int setOption(int i, int value) {
    g_options[i].store(value);
    return value;
}

bool startsWith(const wchar_t* p, const wchar_t* marker) {
    return std::wcsncmp(p, marker, std::wcslen(marker)) == 0;
}

} // namespace

void uc_reset_tables() {
    // References handed out by tables() die here, so no conversion may be running during a reset.
    std::lock_guard<std::mutex> hold(g_lock);
    delete g_tables;
    g_tables = nullptr;
}

extern "C" {

int OrvWstrToUnicode(const wchar_t* input, char16_t* output) {
    // No size is passed: the output needs two units for each wide character plus one for the
    // terminator. Characters missing from the tables pass through by value instead of failing.
    if (!input || !output) return 0;
    const Tables& t = tables();
    const bool euro = g_currencySwitch.load() == 0;
    int n = 0;
    for (const wchar_t* p = input; *p; ++p) {
        const uint32_t c = static_cast<uint32_t>(*p);
        if (euro && *p == t.currency) {
            output[n++] = kEuro;
        } else if (c > 0xFFFF && c <= 0x10FFFF) {
            // Splits the value into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives
            // 0xD83D and 0xDE00.
            output[n++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            output[n++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            output[n++] = static_cast<char16_t>(c);
        }
    }
    output[n] = 0;
    return n;
}

int OrvsafeWstrToSizedUnicode_low(const wchar_t* input, int safe_expected, char16_t* output, int room) {
    static const char* const kName = "OrvsafeWstrToSizedUnicode_low";
    // Returns the units stored, without the terminator, or -1. After an error inside the text the
    // output still holds the terminated part converted so far; after a bad argument it is
    // untouched. safe_expected affects only the report about a marker, not the decoding.
    if (!input) {
        dbg_err_crash(kName, "illegal NULL input");
        return -1;
    }
    if (!output || room <= 0) {
        dbg_err_crash(kName, "illegal NULL output");
        return -1;
    }
    const Tables& t = tables();
    int written = 0;
    bool encoded = false, failed = false;
    // Units beyond room - 1 are dropped silently, and the result counts only those stored, so it
    // does not reveal a cut.
    auto put = [&](char16_t u) {
        if (written < room - 1) output[written++] = u;
    };
    const wchar_t* p = input;
    while (*p && !failed) {
        if (startsWith(p, kBegin)) {
            if (encoded) {
                dbg_err_crash(kName, "BEGIN_SAFEMODE_MARK found in '%s' while in safemode",
                              narrow(input).c_str());
                failed = true;
                break;
            }
            if (!safe_expected)
                dbg_err_crash(kName, "BEGIN_SAFEMODE_MARK found in allegedly unencoded widestring '%s'",
                              narrow(input).c_str());
            p += 4;
            if (!*p) {
                dbg_err_crash(kName, "no input after begin-encoding marker");
                failed = true;
                break;
            }
            encoded = true;
            continue;
        }
        // Outside an encoded run "%=" is ordinary text.
        if (encoded && startsWith(p, kEnd)) {
            encoded = false;
            p += 2;
            continue;
        }
        if (encoded) {
            const uint16_t v0 = symbol(t, p[0]);
            if (v0 == kNoSymbol) {
                dbg_err_crash(kName, "invalid input(0): %d", static_cast<int>(p[0]));
                failed = true;
                break;
            }
            // The second symbol is checked before the third is looked at, so reading stops at the
            // terminator.
            if (!p[1]) {
                dbg_err_crash(kName, "input too short (1)");
                failed = true;
                break;
            }
            if (!p[2]) {
                dbg_err_crash(kName, "input too short(2)");
                failed = true;
                break;
            }
            const uint16_t v1 = symbol(t, p[1]), v2 = symbol(t, p[2]);
            if (p[1] < 0 || p[1] >= 127) {
                dbg_err_crash(kName, "invalid input(1): %d", static_cast<int>(p[1]));
                failed = true;
                break;
            }
            if (p[2] < 0 || p[2] >= 127) {
                dbg_err_crash(kName, "invalid input(2): %d", static_cast<int>(p[2]));
                failed = true;
                break;
            }
            // The first symbol carries six bits and the others five each, so "V" (32) and later
            // symbols are refused here. The largest sum is 63 * 1024 + 31 * 32 + 31 = 65535, and
            // "74B" gives 8 * 1024 + 5 * 32 + 12 = 0x20AC.
            if (v1 >= 32 || v2 >= 32) {
                dbg_err_crash(kName, "invalid input(1a): %d", static_cast<int>(v1 >= 32 ? p[1] : p[2]));
                failed = true;
                break;
            }
            put(static_cast<char16_t>(v0 * 1024 + v1 * 32 + v2));
            p += 3;
            continue;
        }
        char16_t u = 0;
        if (!toUnicode(t, *p, &u)) {
            if (dbg_level_active(kTraceLevel))
                dbg_printf("no Unicode for wchar 0x%x\n", static_cast<unsigned>(*p));
            dbg_err_crash(kName, "no Unicode for wchar 0x%x", static_cast<unsigned>(*p));
            failed = true;
            break;
        }
        put(u);
        ++p;
    }
    // A missing end marker is reported but does not turn the result into -1.
    if (encoded && !failed) dbg_err_crash(kName, "string ended in encoded mode");
    output[written] = 0;
    if (dbg_level_active(kTraceLevel) || dbg_level_active(kUnitTraceLevel)) {
        for (const wchar_t* q = input; *q; ++q)
            dbg_printf("%04x ", static_cast<unsigned>(*q));
        dbg_printf("->");
        for (int i = 0; i < written; ++i)
            dbg_printf(" %04x", static_cast<unsigned>(output[i]));
        dbg_printf("\n");
    }
    return failed ? -1 : written;
}

int OrvsafeWstrToSizedUnicode(const wchar_t* input, char16_t* output, int room) {
    return OrvsafeWstrToSizedUnicode_low(input, 1, output, room);
}

int OrvsafeUnicodeToSizedWstr_low(const char16_t* input, int count, int safe, wchar_t* output, int room) {
    static const char* const kName = "OrvsafeUnicodeToSizedWstr_low";
    // The result is the full length needed without the terminator, even when the output was too
    // small, so a result of room or more means a cut. One encoded unit alone takes 4 + 3 + 2 = 9,
    // hence room 10.
    if (!input || !output || room <= 0 || count < 0) {
        dbg_err_crash(kName, "illegal NULL argument");
        return -1;
    }
    const Tables& t = tables();
    int n = 0;       // units, markers and symbols, counted whether written or not
    int written = 0; // what is in the output
    bool encoded = false, failed = false;
    // A group (a marker, the symbols of a unit, a character) is written only when all of it fits
    // below the room, which keeps one unit for the terminator.
    auto group = [&](const wchar_t* units, int k) {
        // Once a group has not fitted, written stays behind n and later groups are skipped, even
        // shorter ones. The output is thus an unbroken start of the full text.
        if (n + k < room && written == n) {
            std::wmemcpy(output + written, units, static_cast<size_t>(k));
            written += k;
        }
        n += k;
    };
    for (int i = 0; i < count; ++i) {
        const char16_t u = input[i];
        const wchar_t w = u == 0 ? 0 : t.toWide[u];
        // A zero unit inside the count is copied as a character, not treated as missing.
        if (u == 0 || w != 0) {
            if (encoded) {
                group(kEnd, 2);
                encoded = false;
            }
            group(&w, 1);
            continue;
        }
        if (!safe) {
            dbg_order_debug(kName, "received out-of-locale Unicode %x", static_cast<unsigned>(u));
            failed = true;
            break;
        }
        // Neighbouring missing units share one pair of markers, so two of them take 4 + 3 + 3 + 2
        // = 12. Surrogate halves have no table entry and are encoded one by one.
        if (!encoded) {
            group(kBegin, 4);
            encoded = true;
        }
        if (dbg_level_active(kTraceLevel))
            dbg_printf("UNICODE -- unknown symbol 0x%x\n", static_cast<unsigned>(u));
        const wchar_t symbols[3] = {static_cast<wchar_t>(kAlphabet[u >> 10]),
                                    static_cast<wchar_t>(kAlphabet[(u >> 5) & 31]),
                                    static_cast<wchar_t>(kAlphabet[u & 31])};
        group(symbols, 3);
    }
    if (encoded) group(kEnd, 2);
    output[written] = 0;
    return failed ? -1 : n;
}

int OrvsafeUnicodeToSizedWstr(const char16_t* input, int count, wchar_t* output, int room) {
    return OrvsafeUnicodeToSizedWstr_low(input, count, 1, output, room);
}

wchar_t uc_uni_to_wchar(uint32_t unicode) {
    if (unicode == 0 || unicode >= UC_UNICODE_ENTRIES) return 0;
    return tables().toWide[unicode];
}

int implement__display_florin(int on) {
    const int value = on ? 1 : 0;
    g_currencySwitch.store(value);
    // tables() takes g_lock itself and the mutex is not recursive, so this call must come before
    // the lock below.
    Tables& t = tables();
    std::lock_guard<std::mutex> hold(g_lock);
    const bool present = std::any_of(t.pairs.begin(), t.pairs.end(),
                                     [&](const uc_wide_pair& p) { return p.wide == t.currency; });
    if (!present)
        dbg_err_crash("implement__display_florin", "could not find wchar_t %x in existing table",
                      static_cast<unsigned>(t.currency));
    setCurrencyPair(t, value);
    return value;
}

int uc_currency_switch(void) {
    return g_currencySwitch.load();
}

int uc_copy_wstr_n(int n, const wchar_t* input, wchar_t* output) {
    if (!output) return 0;
    int i = 0;
    if (input)
        for (; i < n && input[i]; ++i)
            output[i] = input[i];
    // Up to n + 1 units are written, so the output needs room for the terminator beyond n. Null
    // input gives an empty string.
    output[i] = L'\0';
    return i;
}

int uc_sjis_user_area(int code) {
    // The low byte is at least 0x40, so the subtraction never borrows from the high byte: 0xF040
    // gives 0xF000. Accepted codes give nonzero results, which leaves 0 free to mean outside the
    // range.
    const int high = (code >> 8) & 0xFF, low = code & 0xFF;
    if ((code & ~0xFFFF) == 0 && high >= 0xF0 && high <= 0xF8 && low >= 0x40 && low <= 0xFC)
        return code - 0x40;
    return 0;
}

wchar_t* uc_label_value(const wchar_t* text, int mode) {
    // Mode 3 copies everything and mode 0 takes what precedes the last unescaped bar. Other modes
    // take what follows it; without a bar, mode 2 gives an empty string and the rest use the whole
    // text. Null gives null; otherwise the caller gets a new block from memmgr_getmem.
    if (!text) return nullptr;
    const std::wstring t = text;
    // The last "|" that no backslash escapes.
    size_t bar = std::wstring::npos;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == L'\\') {
            // Skips the escaped character, so the bar in "a\|b" does not split the text.
            ++i;
            continue;
        }
        if (t[i] == L'|') bar = i;
    }
    std::wstring out;
    if (mode == 3) {
        out = t;
    } else if (mode == 0) {
        out = bar == std::wstring::npos ? t : t.substr(0, bar);
    } else {
        if (bar == std::wstring::npos && mode == 2) {
            out.clear();
        } else {
            size_t start = bar == std::wstring::npos ? 0 : bar + 1;
            while (start < t.size() && t[start] == L' ')
                ++start;
            out = t.substr(start);
            // A quoted value ends at the next unescaped quote and the rest is dropped: 'it\'s' x
            // gives it's. Without a closing quote it runs to the end.
            if (!out.empty() && out[0] == L'\'') {
                std::wstring value;
                for (size_t i = 1; i < out.size(); ++i) {
                    if (out[i] == L'\\' && i + 1 < out.size() && out[i + 1] == L'\'') {
                        value.push_back(L'\'');
                        ++i;
                    } else if (out[i] == L'\'') {
                        break;
                    } else {
                        value.push_back(out[i]);
                    }
                }
                out = value;
            }
        }
    }
    auto* copy = static_cast<wchar_t*>(memmgr_getmem((out.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(copy, out.c_str(), out.size() + 1);
    return copy;
}

wchar_t* uc_label_value_default(const wchar_t* text) {
    return uc_label_value(text, g_trimMode.load());
}

void uc_set_trim_mode(int mode) {
    // Stored unchecked; uc_label_value treats values other than 0, 2 and 3 like 1.
    g_trimMode.store(mode);
}

int uc_trim_mode(void) {
    return g_trimMode.load();
}

int uc_set_option_1(int value) {
    // The number in the name is one above the index in g_options. The setters return the new
    // value, not the one replaced.
    return setOption(0, value);
}
int uc_set_option_2(int value) {
    return setOption(1, value);
}
int uc_set_option_3(int value) {
    return setOption(2, value);
}
int uc_set_option_4(int value) {
    return setOption(3, value);
}
int uc_option_1(void) {
    return g_options[0].load();
}
int uc_option_2(void) {
    return g_options[1].load();
}
int uc_option_3(void) {
    return g_options[2].load();
}
int uc_option_4(void) {
    return g_options[3].load();
}

} // extern "C"
