// Multibyte and wide text by the current language, the Japanese EUC-JP / JIS / Shift_JIS arithmetic
// and the wide-string functions of the procedural code.
#include "vbase/toolkit/wstostr.h"

#include "platform/codepage.h"
#include "toolkit/wstostr_internal.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/orv_chars.h"
#include "vbase/toolkit/orv_sprintf.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Converts between multibyte and wide text by the current language, and compares, copies and
// searches wide strings. RuleOf picks the conversion rule and both directions switch on it.
// Japanese text passes through Shift_JIS: the code page maps between that and Unicode, and the JIS
// arithmetic between that and EUC-JP. Under the Japanese and per-character rules, a run from 0x01
// to 0x02 is carried over byte by byte instead of being converted. Functions that fill a caller's
// buffer are not told its size, so the caller must provide the room.
constexpr unsigned char kRawStart = 0x01; // starts a run of raw bytes
constexpr unsigned char kRawEnd = 0x02;   // ends it (and belongs to it)
constexpr wchar_t kEuro = 0x20AC;
constexpr wchar_t kHebrewFirst = 0x05D0, kHebrewLast = 0x05EA;
// The first letter, 0x05D0, becomes byte 0xE0 and the last, 0x05EA, becomes 0xFA.
constexpr int kHebrewOffset = 0x4F0; // unit - byte of a Hebrew letter
constexpr int kNoTranslation = vbp::kCpNoTranslation;

// How the text of a language converts.
enum class Rule { Japanese, Hebrew, CodePage, Latin, PerChar };

// CodePage converts a whole text in one call. Languages not listed get PerChar, which goes
// character by character and ends the text at the first one that fails.
Rule RuleOf(int language) {
    switch (language) {
    case LANG_JAPANESE:
        return Rule::Japanese;
    case LANG_HEBREW:
        return Rule::Hebrew;
    case LANG_ENGLISH:
        return Rule::Latin;
    case LANG_RUSSIAN:
    case LANG_GREEK:
    case LANG_TURKISH:
    case LANG_CZECH:
    case LANG_POLISH:
    case LANG_HUNGARIAN:
    case LANG_SLOVENIAN:
    case LANG_SLOVAK:
    case LANG_KOREAN:
    case LANG_CHINESE_TW:
    case LANG_CHINESE_CN:
    case LANG_GENERIC:
        return Rule::CodePage;
    default:
        return Rule::PerChar;
    }
}

// The failure texts of the code-page conversions, by error code.
struct ErrorText {
    int code;
    const char* text;
};
const ErrorText kConvertErrors[] = {
    {vbp::kCpInvalidFlags, "wstostr:ERROR_INVALID_FLAGS\n"},
    {vbp::kCpInvalidParameter, "wstostr:ERROR_INVALID_PARAMETER\n"},
    {vbp::kCpInsufficientBuffer, "wstostr:ERROR_INSUFFICIENT_BUFFER\n"},
    {vbp::kCpNoTranslation, "wstostr:ERROR_NO_UNICODE_TRANSLATION\n"},
};

// Any other code: "wstostr:Error - %d\n" or, for strtows, "strtows:Error - %d\n".
void ReportConvertError(int code, bool toWide) {
    for (const ErrorText& e : kConvertErrors)
        if (e.code == code) {
            orv_printf("%s", e.text);
            return;
        }
    if (toWide)
        orv_printf("strtows:Error - %d\n", code);
    else
        orv_printf("wstostr:Error - %d\n", code);
}

// A unit as one byte: itself when it is a byte, else the default character, so that no character
// outside Latin-1 can turn into a path separator, a dot or a terminator.
inline char LowByte(wchar_t unit) {
    // wchar_t is signed on some platforms, so negative units have to be excluded as well as those
    // above 0xFF.
    return unit >= 0 && unit <= 0xFF ? char(unit) : vbp::kDefaultChar;
}

// Copies a raw-byte run that starts at w[0] (the 0x01 unit): each unit's low byte up to and including
// the 0x02 unit, or to the end. Returns the units consumed.
size_t CopyRawRun(const wchar_t* w, std::string& out) {
    // The first unit is copied untested, the rest until 0x02 has been copied or a zero comes next:
    // 01 41 42 02 43 copies four units and returns 4. No length is checked, so the text needs its
    // terminator.
    size_t i = 0;
    do {
        out.push_back(char(w[i] & 0xFF));
    } while (w[i++] != kRawEnd && w[i]);
    return i;
}

// The same from bytes to units: 0xE9 becomes 0x00E9, and *written moves on with the output.
size_t CopyRawRun(const unsigned char* p, wchar_t* out, size_t* written) {
    size_t i = 0;
    do {
        out[(*written)++] = p[i];
    } while (p[i++] != kRawEnd && p[i]);
    return i;
}

void EucFromWide(const wchar_t* source, size_t length, std::string& out) {
    for (size_t i = 0; i < length;) {
        wchar_t unit = source[i];
        if (unit == kRawStart) {
            i += CopyRawRun(source + i, out);
            continue;
        }
        ++i;
        char b[vbp::kCodePageMaxBytes];
        // The result is Shift_JIS and is turned into EUC-JP below. U+3042 comes as 82 A0,
        // sjis_to_jis makes it 24 22, and the high bits give A4 A2. A single byte from 0xA1 to
        // 0xDF gets the prefix 0x8E; other single bytes are copied.
        int n = vbp::WideCharToBytes(vbp::kCodePageJapanese, unit, b);
        auto u0 = static_cast<unsigned char>(b[0]);
        if (n == 0) {
            dbg_printf("unicode_str_to_euc_str:Error - %d\n", kNoTranslation);
            // A unit without a Japanese code becomes a space and the text goes on, whereas
            // WideFromEuc stops at a character that fails.
            out.push_back(' ');
        } else if (n == 1 && u0 >= 0xA1 && u0 <= 0xDF) {
            out.push_back(char(0x8E)); // half-width katakana
            out.push_back(b[0]);
        } else if (n == 2) {
            auto b0 = u0, b1 = static_cast<unsigned char>(b[1]);
            sjis_to_jis(&b0, &b1);
            out.push_back(char(b0 | 0x80));
            out.push_back(char(b1 | 0x80));
        } else {
            out.append(b, size_t(n));
        }
    }
}

// EUC-JP to wide text; returns the units written (no terminator). A character that does not convert
// ends the text.
size_t WideFromEuc(const unsigned char* p, wchar_t* out) {
    size_t w = 0;
    while (*p) {
        unsigned char lead = *p;
        if (lead == kRawStart) {
            p += CopyRawRun(p, out, &w);
            continue;
        }
        unsigned char bytes[2] = {lead, 0};
        // n counts the bytes handed to the code page, used those taken from the source. They
        // differ for half-width katakana, where 8E B1 is passed on as B1 alone.
        size_t n = 1, used = 1;
        if (lead >= 0xA1 && lead <= 0xFE) {
            if (!p[1]) break; // a lead byte at the end: the terminator is never taken as its trail
            bytes[1] = p[1];
            if (p[1] >= 0xA1 && p[1] <= 0xFE) {
                // A pair with both bytes from 0xA1 to 0xFE is reduced to JIS and then made
                // Shift_JIS: A4 A2, 24 22, 82 A0. A pair with another second byte goes to the code
                // page unchanged.
                bytes[0] = lead & 0x7F;
                bytes[1] = p[1] & 0x7F;
                jis_to_sjis(&bytes[0], &bytes[1]);
            }
            n = used = 2;
        } else if (lead == 0x8E && p[1]) {
            if (p[1] >= 0xA1 && p[1] <= 0xDF) {
                bytes[0] = p[1]; // half-width katakana: the second byte alone
            } else {
                bytes[1] = p[1];
                n = 2;
            }
            used = 2;
        }
        wchar_t unit = 0;
        if (!vbp::BytesToWideChar(vbp::kCodePageJapanese, reinterpret_cast<const char*>(bytes), n, &unit) ||
            unit == 0)
            break;
        out[w++] = unit;
        p += used;
    }
    return w;
}

// Multibyte to wide text by the current language; returns the units written (no terminator). The
// destination holds one unit per byte.
size_t WideFromText(const char* source, wchar_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(source);
    size_t length = std::strlen(source);
    int language = lang_get_language();
    size_t w = 0;
    switch (RuleOf(language)) {
    case Rule::Japanese:
        return WideFromEuc(p, out);
    case Rule::Hebrew:
        for (; *p; ++p)
            out[w++] = *p >= 0xE0 && *p <= 0xFA ? wchar_t(*p + kHebrewOffset) : wchar_t(*p);
        return w;
    case Rule::Latin:
        for (; *p; ++p)
            out[w++] = *p == 0x80 ? kEuro : wchar_t(*p);
        return w;
    case Rule::CodePage: {
        vbp::CpResult r = vbp::MultiByteToWide(lang_codepage(language), source, length, out, length);
        if (r.error != vbp::kCpOk) ReportConvertError(r.error, true);
        return r.count;
    }
    case Rule::PerChar:
        while (*p) {
            if (*p == kRawStart) {
                p += CopyRawRun(p, out, &w);
                continue;
            }
            wchar_t unit;
            int n = orv_mbtowc(&unit, reinterpret_cast<const char*>(p), 3);
            if (n < 1) break;
            out[w++] = unit;
            p += n;
        }
        return w;
    }
    return w;
}

} // namespace

// length leaves out the terminator. What a failing unit does depends on the rule: Hebrew and Latin
// write the default character, Japanese writes a space, and PerChar ends the text but keeps what
// came before.
std::string wstostr_string(const wchar_t* source, size_t length) {
    std::string out;
    out.reserve(length);
    int language = lang_get_language();
    switch (RuleOf(language)) {
    case Rule::Japanese:
        EucFromWide(source, length, out);
        break;
    case Rule::Hebrew:
        for (size_t i = 0; i < length; ++i) {
            wchar_t u = source[i];
            out.push_back(u >= kHebrewFirst && u <= kHebrewLast ? char(u - kHebrewOffset) : LowByte(u));
        }
        break;
    case Rule::Latin:
        for (size_t i = 0; i < length; ++i)
            out.push_back(source[i] == kEuro ? char(0x80) : LowByte(source[i]));
        break;
    case Rule::CodePage: {
        int cp = lang_codepage(language);
        // The first call has no buffer and only measures; the second fills the string sized from
        // it. If measuring fails, the result stays empty.
        vbp::CpResult need = vbp::WideToMultiByte(cp, source, length, nullptr, 0);
        if (need.error != vbp::kCpOk) {
            ReportConvertError(need.error, false);
            break;
        }
        out.resize(need.count);
        vbp::CpResult r = vbp::WideToMultiByte(cp, source, length, out.data(), out.size());
        out.resize(r.count);
        if (r.error != vbp::kCpOk) ReportConvertError(r.error, false);
        break;
    }
    case Rule::PerChar:
        for (size_t i = 0; i < length;) {
            if (source[i] == kRawStart) {
                i += CopyRawRun(source + i, out);
                continue;
            }
            char b[vbp::kCodePageMaxBytes];
            int n = orv_wctomb(b, source[i]);
            if (n < 0) break;
            out.append(b, size_t(n));
            ++i;
        }
        break;
    }
    return out;
}

// The caller must provide room for the converted bytes and a terminator. The text is complete
// before it is copied, so destination may share memory with source. With a null pointer,
// destination is returned and nothing is written.
extern "C" char* wstostr(char* destination, const wchar_t* source) {
    if (!destination || !source) {
        dbg_printf("%s\n", "WSTOSTR :  Illegal NULL pointer !!!");
        return destination;
    }
    std::string text = wstostr_string(source, std::wcslen(source));
    std::memcpy(destination, text.c_str(), text.size() + 1);
    return destination;
}

// Needs room for strlen(source) + 1 units, since no rule writes more than one unit per byte.
// Output is written while the source is still being read, so the two must not overlap.
extern "C" wchar_t* strtows(wchar_t* destination, const char* source) {
    if (!destination || !source) {
        dbg_printf("%s\n", "STRTOWS :  Illegal NULL pointer !!!");
        return destination;
    }
    destination[WideFromText(source, destination)] = 0;
    return destination;
}

// Null is returned for null text and when no memory is given. Sizing by bytes can exceed what
// multibyte text needs but saves a measuring pass.
extern "C" wchar_t* strtows_dup(const char* text) {
    if (!text) return nullptr;
    auto* wide = static_cast<wchar_t*>(memmgr_getmem((std::strlen(text) + 1) * sizeof(wchar_t)));
    return wide ? strtows(wide, text) : nullptr;
}

extern "C" char* str_dup(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(memmgr_getmem(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

extern "C" char* unicode_str_to_euc_str(char* destination, const wchar_t* source) {
    if (!destination || !source) return destination;
    std::string text;
    EucFromWide(source, std::wcslen(source), text);
    std::memcpy(destination, text.c_str(), text.size() + 1);
    return destination;
}

extern "C" wchar_t* euc_str_to_unicode_str(wchar_t* destination, const char* source) {
    if (!destination || !source) return destination;
    destination[WideFromEuc(reinterpret_cast<const unsigned char*>(source), destination)] = 0;
    return destination;
}

// --- one character ---------------------------------------------------------------------------------

extern "C" int orv_wctomb(char* destination, wchar_t unit) {
    if (!destination) return -1;
    // For Japanese the unit is a packed EUC code, as euc_encode_char takes it, and not a Unicode
    // value as in wstostr; it must fit in 16 bits.
    if (lang_is_japanese()) {
        if (unit < 0 || unit > 0xFFFF) return -1;
        return euc_encode_char(reinterpret_cast<unsigned char*>(destination), uint16_t(unit));
    }
    int n = vbp::WideCharToBytes(lang_codepage(-1), unit, destination);
    if (n <= 0) {
        dbg_printf("orv_wctomb:Error - %d\n", kNoTranslation);
        return -1;
    }
    return n;
}

extern "C" int orv_mbtowc(wchar_t* destination, const char* text, int limit) {
    if (!text) return -1;
    auto lead = static_cast<unsigned char>(*text);
    // Without a destination only the length is wanted. It is judged from the lead byte alone,
    // without asking for the language.
    if (!destination) return lead < 0x80 ? 1 : lead == 0x8F ? 3 : 2;
    size_t present = strnlen(text, 4);
    // A negative limit means none. The terminator bounds the count too, so the Japanese decoder
    // refuses a character that is cut off by the end of the text.
    size_t available = limit < 0 ? present : std::min(present, size_t(limit));
    if (lang_is_japanese()) {
        uint16_t code = 0;
        int n = euc_decode_char(&code, reinterpret_cast<const unsigned char*>(text), int(available));
        if (n < 1) return -1;
        *destination = code;
        return n;
    }
    int cp = lang_codepage(-1);
    // The character's length in the code page: a lead byte takes its trail byte (and a UTF-8 start
    // its continuation bytes).
    int length = int(vbp::CodePageCharLength(cp, text, present ? present : 1));
    // Exceeding the limit is only noted: with limit 1, a two-byte character is still converted and
    // 2 is returned.
    if (limit >= 0 && length > limit)
        dbg_order_debug("orv_mbtowc", "input spec says convert <=%d bytes; local rule says convert more (%d)",
                        limit, length);
    // Converted into a local, so that *destination keeps its old value on failure.
    wchar_t unit;
    if (!vbp::BytesToWideChar(cp, text, size_t(length), &unit)) {
        dbg_printf("orv_mbtowc:Error - %d\n", kNoTranslation);
        return -1;
    }
    *destination = unit;
    return length;
}

// --- EUC-JP and JIS --------------------------------------------------------------------------------

extern "C" int euc_encode_char(unsigned char* destination, uint16_t code) {
    // The high bits of the two bytes choose the form: 0xA4A2 is written as A4 A2, 0xB021 as 8F B0
    // A1, 0x00B1 as 8E B1 and 0x0041 as 41. The destination needs room for three bytes.
    unsigned high = code >> 8, low = code & 0xFF;
    if ((high & 0x80) && (low & 0x80)) {
        destination[0] = (unsigned char)high;
        destination[1] = (unsigned char)low;
        return 2;
    }
    if (high & 0x80) {
        destination[0] = 0x8F; // JIS X 0212
        destination[1] = (unsigned char)high;
        destination[2] = (unsigned char)(low | 0x80);
        return 3;
    }
    if (low & 0x80) {
        destination[0] = 0x8E; // half-width katakana
        destination[1] = (unsigned char)low;
        return 2;
    }
    destination[0] = (unsigned char)(code & 0x7F);
    return 1;
}

// Packs a character as euc_encode_char expects it: 8F B0 A1 gives 0xB021, whose clear low-byte
// mark tells it from a two-byte code. Returns the bytes used, or 0 for a null pointer or too few
// bytes.
extern "C" int euc_decode_char(uint16_t* destination, const unsigned char* bytes, int available) {
    if (!destination || !bytes) return 0;
    unsigned lead = bytes[0];
    int need = lead < 0x80 ? 1 : lead == 0x8F ? 3 : 2;
    if (available < need) return 0;
    if (lead < 0x80) {
        *destination = uint16_t(lead);
        return 1;
    }
    if (lead == 0x8E) {
        // A zero in place of the trail byte is not consumed: the lead stands alone and 1 is
        // returned, so that the next step of the caller meets the terminator. The other multibyte
        // forms do likewise with their last byte.
        if (!bytes[1]) {
            *destination = uint16_t(lead);
            return 1;
        }
        *destination = uint16_t(bytes[1] | 0x80);
        return 2;
    }
    if (lead == 0x8F) {
        if (!bytes[2]) {
            *destination = bytes[1];
            return 2;
        }
        *destination = uint16_t(((bytes[1] | 0x80) << 8) | (bytes[2] & 0x7F));
        return 3;
    }
    if (!bytes[1]) {
        *destination = uint16_t(lead);
        return 1;
    }
    *destination = uint16_t(((lead << 8) | bytes[1]) | 0x8080);
    return 2;
}

extern "C" uint16_t jis_to_euc(uint16_t code) {
    return code < 256 ? code : uint16_t(code | 0x8080);
}
// Marks the first byte only, the packed form that euc_encode_char writes behind 0x8F: 0x3021
// becomes 0xB021, where jis_to_euc would give 0xB0A1.
extern "C" uint16_t jis_to_euc_ss3(uint16_t code) {
    return code < 256 ? code : uint16_t(code | 0x8000);
}
// Clears both marks, so the difference between the two sets is lost: 0xB021 and 0xB0A1 both give
// 0x3021.
extern "C" uint16_t euc_to_jis(uint16_t code) {
    return code < 256 ? code : uint16_t(code & 0x7F7F);
}

extern "C" void jis_to_sjis(unsigned char* first, unsigned char* second) {
    if (!first || !second || *first == 0) return;
    unsigned row = *first, cell = *second;
    // Two rows share one lead byte. Row 94 gives 0x9F and row 95 gives 0xE0, because the larger
    // offset skips the bytes used for half-width katakana.
    unsigned rowOffset = row < 95 ? 112 : 176;
    // Odd rows use the lower trail bytes, even rows those from 0x9F up. In an odd row cell 95
    // gives 0x7E and cell 96 gives 0x80, as 0x7F is no trail byte. So 21 21 becomes 81 40.
    unsigned cellOffset = (row & 1) ? (cell > 95 ? 32 : 31) : 126;
    *first = (unsigned char)(((row + 1) >> 1) + rowOffset);
    *second = (unsigned char)(cell + cellOffset);
}

extern "C" void sjis_to_jis(unsigned char* first, unsigned char* second) {
    if (!first || !second || *first == 0) return;
    unsigned lead = *first, trail = *second;
    // A trail byte below 0x9F means the odd row of the two that share the lead, hence one less.
    // For 81 40 the row is (129 - 112) * 2 - 1 = 33 and the cell 64 - 31 = 33, which is 21 21
    // again.
    unsigned adjust = trail < 159;
    unsigned rowOffset = lead < 160 ? 112 : 176;
    unsigned cellOffset = adjust ? (trail > 127 ? 32 : 31) : 126;
    *first = (unsigned char)(((lead - rowOffset) << 1) - adjust);
    *second = (unsigned char)(trail - cellOffset);
}

// --- wide strings ----------------------------------------------------------------------------------

namespace {

std::vector<wchar_t> WideOf(const char* multibyte) {
    std::vector<wchar_t> wide(std::strlen(multibyte) + 1);
    strtows(wide.data(), multibyte);
    return wide;
}

} // namespace

// Null multibyte text compares as empty, but wide must point to text. The temporary vector lives
// until the comparison has returned.
extern "C" int wstrcmp_mbs(const wchar_t* wide, const char* multibyte) {
    return wstrcmp(wide, WideOf(multibyte ? multibyte : "").data());
}

// n counts wide units, not bytes of the multibyte text.
extern "C" int wstrncmp_mbs(const wchar_t* wide, const char* multibyte, int n) {
    return wstrncmp(wide, WideOf(multibyte ? multibyte : "").data(), n);
}

extern "C" int wstrlen(const wchar_t* text) {
    return int(std::wcslen(text));
}

extern "C" wchar_t* wstrcopy(wchar_t* destination, const wchar_t* source) {
    // wmemmove lets source and destination overlap.
    std::wmemmove(destination, source, std::wcslen(source) + 1);
    return destination;
}

// Writes exactly n units: with n = 4, "ab" becomes a, b, 0, 0. With n = 2, "abc" becomes a, b and
// gets no terminator.
extern "C" wchar_t* wstrncpy(wchar_t* destination, const wchar_t* source, int n) {
    int i = 0;
    for (; i < n && source[i]; ++i)
        destination[i] = source[i];
    for (; i < n; ++i)
        destination[i] = 0;
    return destination;
}

// Appends at most n units and then a terminator, so destination needs room for its own text plus n
// + 1 units.
extern "C" wchar_t* wstrncat(wchar_t* destination, const wchar_t* source, int n) {
    if (n <= 0) return destination;
    wchar_t* end = destination + std::wcslen(destination);
    int i = 0;
    for (; i < n && source[i]; ++i)
        end[i] = source[i];
    end[i] = 0;
    return destination;
}

namespace {

// The difference of two units. Units of Unicode text differ by less than 2^21; wchar_t values
// beyond it (any 32-bit value can arrive in a wide text) are compared in 64 bits and the
// difference is clamped to the int range, keeping its sign.
int UnitDifference(wchar_t a, wchar_t b) {
    int64_t d = int64_t(a) - int64_t(b);
    // The lower bound is -INT_MAX and not INT_MIN, so that the result can be negated without
    // overflow.
    return int(std::clamp<int64_t>(d, -INT_MAX, INT_MAX));
}

} // namespace

extern "C" int wstrcmp(const wchar_t* a, const wchar_t* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return UnitDifference(*a, *b);
}

extern "C" int wstrncmp(const wchar_t* a, const wchar_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i] || !a[i]) return UnitDifference(a[i], b[i]);
    }
    return 0;
}

// The result is the difference of the upper-case forms, not of the units in the text. Testing x
// alone for the end is enough, since y equals it at that point.
extern "C" int wstricmp(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        wchar_t x = wchar_to_upper(*a), y = wchar_to_upper(*b);
        if (x != y || !x) return UnitDifference(x, y);
    }
}

extern "C" wchar_t* wstrchr(const wchar_t* text, wchar_t unit) {
    for (;; ++text) {
        // Compared before the end test, so a search for 0 finds the terminator.
        if (*text == unit) return const_cast<wchar_t*>(text);
        if (!*text) return nullptr;
    }
}

extern "C" wchar_t* wstrrchr(const wchar_t* text, wchar_t unit) {
    const wchar_t* found = nullptr;
    for (;; ++text) {
        if (*text == unit) found = text;
        if (!*text) return const_cast<wchar_t*>(found);
    }
}

extern "C" int wstrindex(const wchar_t* text, const wchar_t* pattern) {
    size_t n = std::wcslen(text), m = std::wcslen(pattern);
    // An empty pattern gives the length of the text, where wcsstr would report a match at 0.
    if (m == 0) return int(n);
    if (m > n) return -1;
    const wchar_t* hit = std::wcsstr(text, pattern);
    return hit ? int(hit - text) : -1;
}

extern "C" wchar_t* wstr_dup(const wchar_t* text) {
    if (!text) return nullptr;
    size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(memmgr_getmem(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}
