// Case mapping with the Latin-1 rule of the Western European languages, the glob matcher, the name
// rule, path separators and small numeric text checks of the procedural code.
#include "vbase/toolkit/orv_chars.h"

#include "platform/codepage.h"
#include "toolkit/lang_internal.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/wstostr.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <ctype.h>
#include <string>
#include <vector>
#include <wctype.h>

namespace {

// The languages whose case rule knows the Latin-1 letters.
bool LanguageUsesLatin1(int language) {
    return language == LANG_FRENCH || language == LANG_GERMAN || language == LANG_ITALIAN ||
           language == LANG_SPANISH || language == LANG_PORTUGUESE;
}

// Decided once per process, on first use: -1 undecided, else 0 or 1.
int g_narrowLatin1 = -1;
int g_wideLatin1 = -1;

// The Latin-1 range ends as wide characters of the current language.
struct WideRange {
    wchar_t lowerFirst, lowerLast, lowerSkip; // 0xE0, 0xFE, 0xF7
    wchar_t upperFirst, upperLast, upperSkip; // 0xC0, 0xDE, 0xD7
};
WideRange g_wideRange;

bool NarrowLatin1() {
    if (g_narrowLatin1 < 0) g_narrowLatin1 = LanguageUsesLatin1(lang_get_language()) ? 1 : 0;
    return g_narrowLatin1 == 1;
}

wchar_t WideOfByte(unsigned char byte) {
    char text[2] = {char(byte), 0};
    wchar_t w;
    return orv_mbtowc(&w, text, -1) > 0 ? w : wchar_t(byte);
}

bool WideLatin1() {
    if (g_wideLatin1 < 0) {
        g_wideLatin1 = LanguageUsesLatin1(lang_get_language()) ? 1 : 0;
        g_wideRange = {WideOfByte(0xE0), WideOfByte(0xFE), WideOfByte(0xF7),
                       WideOfByte(0xC0), WideOfByte(0xDE), WideOfByte(0xD7)};
    }
    return g_wideLatin1 == 1;
}

// The extra name characters and the angle-part flag of wildcard mode.
const wchar_t* g_extraNameChars = L"";
int g_anglePart = 0;

} // namespace

void orv_chars_reset_case_rule() {
    g_narrowLatin1 = -1;
    g_wideLatin1 = -1;
}

// --- case mapping ----------------------------------------------------------------------------------

extern "C" int char_to_upper(int byte) {
    if (byte >= 'a' && byte <= 'z') return byte - 32;
    int b = byte & 0xFF;
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7 && NarrowLatin1()) return (byte & ~0xFF) | (b - 32);
    return byte;
}

extern "C" int char_to_lower(int byte) {
    if (byte >= 'A' && byte <= 'Z') return byte + 32;
    int b = byte & 0xFF;
    if (b >= 0xC0 && b <= 0xDE && b != 0xD7 && NarrowLatin1()) return (byte & ~0xFF) | (b + 32);
    return byte;
}

extern "C" void str_to_upper(const char* source, char* destination) {
    if (!source || !destination) return;
    do {
        *destination++ = char(char_to_upper(static_cast<unsigned char>(*source)));
    } while (*source++);
}

extern "C" void str_to_lower(const char* source, char* destination) {
    if (!source || !destination) return;
    do {
        *destination++ = char(char_to_lower(static_cast<unsigned char>(*source)));
    } while (*source++);
}

extern "C" wchar_t wchar_to_upper(wchar_t unit) {
    if (unit >= L'a' && unit <= L'z') return unit - 32;
    if (WideLatin1()) {
        const WideRange& r = g_wideRange;
        if (unit >= r.lowerFirst && unit <= r.lowerLast && unit != r.lowerSkip) return unit - 32;
    }
    return unit;
}

extern "C" wchar_t wchar_to_lower(wchar_t unit) {
    if (unit >= L'A' && unit <= L'Z') return unit + 32;
    if (WideLatin1()) {
        const WideRange& r = g_wideRange;
        if (unit >= r.upperFirst && unit <= r.upperLast && unit != r.upperSkip) return unit + 32;
    }
    return unit;
}

extern "C" int wstr_to_lower(const wchar_t* source, wchar_t* destination) {
    if (!source || !destination) return 1;
    do {
        *destination++ = wchar_to_lower(*source);
    } while (*source++);
    return 1;
}

// --- glob ------------------------------------------------------------------------------------------

namespace {

// One match of a pattern against a text. Only the star rule tries more than one way; its failed
// (pattern place, text place) pairs are remembered, so that no pair is tried twice and the time
// stays polynomial. Every step checks for the end of pattern and text.
class Glob {
public:
    Glob(const char* pattern, const char* text)
        : pat_(pattern), text_(text), plen_(std::strlen(pattern)), tlen_(std::strlen(text)) {}

    bool Match(size_t pi, size_t ti, bool dot) {
        for (;;) {
            char c = pat_[pi];
            if (!c) return !text_[ti];
            bool atDot = dot && ti == 0 && text_[0] == '.';
            switch (c) {
            case '*':
                if (atDot) return false;
                return Star(pi + 1, ti);
            case '?':
                if (!text_[ti] || atDot) return false;
                ++pi, ++ti;
                break;
            case '[':
                if (!Set(pi, ti)) return false;
                break;
            case '\\':
                if (!pat_[pi + 1] || pat_[pi + 1] != text_[ti]) return false;
                pi += 2, ++ti;
                break;
            case '{':
                if (!Braces(pi, ti)) return false;
                break;
            default:
                if (c != text_[ti]) return false;
                ++pi, ++ti;
            }
        }
    }

private:
    // "[...]" at pi against the text character at ti; moves both past on a match.
    bool Set(size_t& pi, size_t& ti) {
        auto tc = static_cast<signed char>(text_[ti]);
        if (!tc) return false;
        size_t p = pi + 1;
        bool negated = pat_[p] == '!';
        if (negated) ++p;
        for (;;) {
            if (pat_[p] == ']') { // the end of the set without a hit
                if (!negated) return false;
                pi = p + 1, ++ti;
                return true;
            }
            signed char lo, hi;
            if (!Item(p, lo)) return false;
            hi = lo;
            if (pat_[p] == '-') {
                ++p;
                if (!Item(p, hi)) return false;
            }
            if (tc >= lo && tc <= hi) {
                // A hit: skip the rest of the set to its "]".
                while (pat_[p] != ']') {
                    if (!pat_[p]) return false;
                    if (pat_[p] == '\\' && !pat_[++p]) return false;
                    ++p;
                }
                if (negated) return false;
                pi = p + 1, ++ti;
                return true;
            }
        }
    }

    // One set item or range end, "\" taking the next character literally; false at the end.
    bool Item(size_t& p, signed char& out) {
        if (pat_[p] == '\\') ++p;
        if (!pat_[p]) return false;
        out = static_cast<signed char>(pat_[p++]);
        return true;
    }

    // "{alt,alt}" at pi: the first alternative that matches the text here is taken.
    bool Braces(size_t& pi, size_t& ti) {
        size_t p = pi + 1;
        for (;;) {
            size_t k = 0;
            bool mismatch = false;
            while (pat_[p] != ',' && pat_[p] != '}') {
                if (!pat_[p]) return false;
                if (pat_[p] == '{') { // a "{" inside is ignored
                    ++p;
                    continue;
                }
                if (!mismatch) {
                    if (!text_[ti + k]) return false; // the text ends inside an alternative
                    if (pat_[p] != text_[ti + k])
                        mismatch = true;
                    else
                        ++k;
                }
                ++p;
            }
            if (!mismatch) {
                while (pat_[p] != '}') {
                    if (!pat_[p]) return false;
                    ++p;
                }
                pi = p + 1, ti += k;
                return true;
            }
            if (pat_[p] == '}') return false;
            ++p; // past ","
        }
    }

    bool Star(size_t pi, size_t ti) {
        while (pat_[pi] == '*' || pat_[pi] == '?') {
            if (pat_[pi] == '?') {
                if (!text_[ti]) return false;
                ++ti;
            }
            ++pi;
        }
        if (!pat_[pi]) return true;
        char c = pat_[pi] == '\\' ? pat_[pi + 1] : pat_[pi];
        if (!c) return false; // a trailing "\" matches nothing
        if (failed_.empty()) failed_.assign((plen_ + 1) * (tlen_ + 1), false);
        for (size_t t = ti; t <= tlen_; ++t) {
            if (!(c == '{' || c == '[' || text_[t] == c)) continue;
            size_t key = pi * (tlen_ + 1) + t;
            if (failed_[key]) continue;
            if (Match(pi, t, false)) return true;
            failed_[key] = true;
        }
        return false;
    }

    const char* pat_;
    const char* text_;
    size_t plen_, tlen_;
    std::vector<bool> failed_;
};

} // namespace

extern "C" int orv_glob_match(const char* pattern, const char* text, int leadingDot) {
    if (!pattern || !text) return 0;
    return Glob(pattern, text).Match(0, 0, leadingDot != 0) ? 1 : 0;
}

// --- names -----------------------------------------------------------------------------------------

extern "C" int name_allow_wildcards(void) {
    int previous = g_anglePart;
    g_extraNameChars = L"*?$";
    g_anglePart = 1;
    return previous;
}

extern "C" void name_disallow_wildcards(void) {
    g_extraNameChars = L"";
    g_anglePart = 0;
}

extern "C" int is_name_char(int byte) {
    if (byte == '_' || byte == '-') return 1;
    if (byte < 0 || byte > 255) return 0;
    return isalnum_l(byte, vbp::RuntimeLocaleHandle()) ? 1 : 0;
}

extern "C" int wstr_is_name_char(wchar_t unit) {
    return (unit >= L'a' && unit <= L'z') || (unit >= L'A' && unit <= L'Z') ||
           (unit >= L'0' && unit <= L'9') || unit == L'_' || unit == L'-';
}

namespace {

bool NameOrExtraChar(wchar_t unit) {
    return wstr_is_name_char(unit) || (unit && std::wcschr(g_extraNameChars, unit));
}

} // namespace

extern "C" int wname_valid_length(const wchar_t* name) {
    if (!name || !name[0] || name[0] == L'-') return 0;
    bool open = false, done = false;
    int i = 0;
    for (; name[i]; ++i) {
        wchar_t c = name[i];
        if (g_anglePart && i >= 1 && !open && !done && c == L'<') {
            open = true;
            continue;
        }
        if (open && c == L'>') {
            open = false;
            done = true;
            if (name[i + 1]) return i; // the part must end the name
            continue;
        }
        if (!NameOrExtraChar(c)) return i;
    }
    return open ? i - 1 : i;
}

extern "C" int wname_has_bad_char(const wchar_t* name) {
    if (!name) return 0;
    return name[wname_valid_length(name)] != 0 ? 1 : 0;
}

extern "C" int name_has_bad_char(const char* name) {
    if (!name) return 0;
    std::vector<wchar_t> wide(std::strlen(name) + 1);
    strtows(wide.data(), name);
    return wname_has_bad_char(wide.data());
}

// --- small text checks -----------------------------------------------------------------------------

extern "C" void path_separators_convert(char* text, int mode, int) {
    if (!text || (mode != 3 && mode != 4)) return;
    char to = mode == 3 ? '/' : '\\';
    char other = mode == 3 ? '\\' : '/';
    for (; *text; ++text)
        if (*text == other || *text == '|') *text = to;
}

extern "C" int str_copy_bounded(const char* source, int size, char* destination) {
    if (!source || !destination || size < 1) return 1;
    size_t length = std::strlen(source);
    if (length > size_t(size) - 1) {
        destination[0] = 0;
        return 1;
    }
    std::memcpy(destination, source, length + 1);
    return 0;
}

extern "C" int str_is_blank(const char* text) {
    if (!text) return 1;
    for (; *text; ++text)
        if (!isspace_l(static_cast<unsigned char>(*text), vbp::RuntimeLocaleHandle())) return 0;
    return 1;
}

extern "C" int str_to_short(const char* text) {
    if (!text) return 0;
    const char* p = text;
    bool negative = *p == '-';
    if (negative) ++p;
    if (!(*p >= '0' && *p <= '9') || (!negative && *p == '0')) return 0;
    long value = 0;
    for (; *p; ++p) {
        if (!(*p >= '0' && *p <= '9')) return 0;
        value = value * 10 + (*p - '0');
        if (value > 32768) return 0;
    }
    if (negative) value = -value;
    return value >= SHRT_MIN && value <= SHRT_MAX ? int(value) : 0;
}

extern "C" int wstr_is_integer(const wchar_t* text) {
    if (!text) return 0;
    if (*text == L'+' || *text == L'-') ++text;
    for (; *text; ++text)
        if (!iswdigit_l(wint_t(*text), vbp::RuntimeLocaleHandle())) return 0;
    return 1;
}
