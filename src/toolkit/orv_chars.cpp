// Case mapping with the Latin-1 rule of the Western European languages, the glob matcher, the name
// rule, path separators and small numeric text checks of the procedural code.
#include "vbase/toolkit/orv_chars.h"

#include "platform/codepage.h"
#include "toolkit/lang_internal.h"
#include "toolkit/orv_chars_internal.h"
#include "vbase/toolkit/lang.h"
#include "vbase/toolkit/wstostr.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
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

thread_local uint64_t g_globSteps = 0;

// One match of a pattern against a text. Outside a "*" the pattern runs left to right without
// choices (the first matching brace alternative is taken), so the only choice is where the rest
// after a star starts; the stars open on an explicit stack, never by recursion.
//
// Whether a star entered at text place t can still succeed only shrinks as t grows (a later entry
// tries a subset of the same places), so one number per star, the smallest entry place known to
// fail, records everything that failed: a later entry at or beyond it fails at once, an earlier one
// tries only the places before it. Each star thus tries each text place at most once, and each try
// runs the pattern up to the next star: the work is at most stars × text places × pattern length,
// and near pattern length × text length where the segments between stars do not overlap (they only
// overlap where a set's end depends on the character it matched); the memory grows with the
// pattern length alone.
//
// Where the rest after a star is plain (no set, no braces) it consumes a fixed number of characters
// up to the next star: a last rest can only start that far before the end of the text, and once
// the next star failed from some place, no start that reaches it there or later is tried. Plain
// patterns then take time near the sum of the lengths.
class Glob {
public:
    Glob(const char* pattern, const char* text)
        : pat_(pattern), text_(text), plen_(std::strlen(pattern)), tlen_(std::strlen(text)) {}

    bool Run(bool dot) {
        size_t pi = 0, ti = 0;
        for (;;) {
            switch (Segment(pi, ti, dot)) {
            case Outcome::Matched:
                return true;
            case Outcome::Star:
                if (EnterStar(pi, ti) == Outcome::Matched) return true;
                break;
            case Outcome::Failed:
                break;
            }
            dot = false; // every place a star hands on lies past the leading dot rule
            if (!NextPlace(pi, ti)) return false;
        }
    }

    uint64_t steps = 0;

private:
    enum class Outcome { Matched, Failed, Star };
    static constexpr size_t kNone = SIZE_MAX;

    // What is known of a star: where it fails from, and what its rest does up to the next star.
    struct Rest {
        size_t failedFrom; // the smallest entry place known to fail
        size_t at;         // pattern place of the rest; kNone before it is known
        bool plain;        // consumes exactly `length` characters when it matches
        size_t length;
        size_t nextEntry; // the place after the next "*"; kNone when the pattern ends first
    };
    // Short patterns keep their stars' records and the open stars in the matcher itself.
    static constexpr size_t kInline = 32;

    // A star waiting for its next text place: the places next..end-1 are still to try.
    struct Star {
        size_t entry; // pattern place after the "*": the star's identity
        size_t enteredAt;
        size_t next, end;
    };

    // Matches from (pi, ti) up to the end of the pattern or the next "*" (pi then after it).
    Outcome Segment(size_t& pi, size_t& ti, bool dot) {
        for (;;) {
            ++steps;
            char c = pat_[pi];
            if (!c) return text_[ti] ? Outcome::Failed : Outcome::Matched;
            bool atDot = dot && ti == 0 && text_[0] == '.';
            switch (c) {
            case '*':
                if (atDot) return Outcome::Failed;
                ++pi;
                return Outcome::Star;
            case '?':
                if (!text_[ti] || atDot) return Outcome::Failed;
                ++pi, ++ti;
                break;
            case '[':
                if (!Set(pi, ti)) return Outcome::Failed;
                break;
            case '\\':
                if (!pat_[pi + 1] || pat_[pi + 1] != text_[ti]) return Outcome::Failed;
                pi += 2, ++ti;
                break;
            case '{':
                if (!Braces(pi, ti)) return Outcome::Failed;
                break;
            default:
                if (c != text_[ti]) return Outcome::Failed;
                ++pi, ++ti;
            }
        }
    }

    // "[...]" at pi against the text character at ti; moves both past on a match.
    bool Set(size_t& pi, size_t& ti) {
        auto tc = static_cast<signed char>(text_[ti]);
        if (!tc) return false;
        size_t p = pi + 1;
        bool negated = pat_[p] == '!';
        if (negated) ++p;
        for (;;) {
            ++steps;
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
                    ++steps;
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
                ++steps;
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
                    ++steps;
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

    // The records of the stars, made when the first star is met.
    void Prepare() {
        const Rest unknown{kNone, kNone, false, 0, kNone};
        if (plen_ + 1 <= kInline) {
            rests_ = restsInline_, stack_ = stackInline_;
            std::fill_n(rests_, plen_ + 1, unknown);
            return;
        }
        restsHeap_.assign(plen_ + 1, unknown);
        stackHeap_.resize(plen_ + 1);
        rests_ = restsHeap_.data(), stack_ = stackHeap_.data();
    }

    // The rest of the star whose "*" and "?" end before p.
    const Rest& RestOf(size_t entry, size_t p) {
        Rest& r = rests_[entry];
        if (r.at != kNone) return r;
        r.at = p;
        r.plain = true;
        r.length = 0;
        for (;;) {
            ++steps;
            char c = pat_[p];
            if (!c || c == '*') {
                if (c) r.nextEntry = p + 1;
                break;
            }
            if (c == '[' || c == '{' || (c == '\\' && !pat_[p + 1])) {
                r.plain = false;
                break;
            }
            p += c == '\\' ? 2 : 1;
            ++r.length;
        }
        return r;
    }

    // The star with a plain rest that leads to the star `entry` tries no place from which its rest
    // would reach that star at or beyond the place it fails from.
    void Limit(Star& s, size_t entry) {
        const Rest& r = rests_[s.entry];
        size_t failed = rests_[entry].failedFrom;
        if (!r.plain || r.nextEntry != entry || failed == kNone) return;
        s.end = std::min(s.end, failed >= r.length ? failed - r.length : 0);
    }

    // The star `entry` fails from text place `at` on.
    void MarkFailed(size_t entry, size_t at) {
        size_t& failed = rests_[entry].failedFrom;
        if (failed == kNone || at < failed) failed = at;
        if (depth_ > 0) Limit(stack_[depth_ - 1], entry);
    }

    // A star entered at (entry, ti): the "*" and "?" after it are consumed ("?" takes one text
    // character each); a pattern that then ends matches. Otherwise the star goes on the stack with
    // the text places still worth trying.
    Outcome EnterStar(size_t entry, size_t ti) {
        if (!rests_) Prepare();
        const size_t failed = rests_[entry].failedFrom;
        if (failed != kNone && ti >= failed) return Outcome::Failed;
        size_t p = entry, t = ti;
        for (; pat_[p] == '*' || pat_[p] == '?'; ++p) {
            ++steps;
            if (pat_[p] == '?') {
                if (!text_[t]) {
                    MarkFailed(entry, ti);
                    return Outcome::Failed;
                }
                ++t;
            }
        }
        if (!pat_[p]) return Outcome::Matched;
        const Rest& r = RestOf(entry, p);
        // The places from failed + (t - ti) on were tried when the star failed there.
        Star s{entry, ti, t, failed == kNone ? tlen_ + 1 : std::min(tlen_ + 1, failed + (t - ti))};
        if (r.plain && r.nextEntry == kNone) { // the rest must end with the text
            if (tlen_ < r.length) {
                MarkFailed(entry, ti);
                return Outcome::Failed;
            }
            s.next = std::max(s.next, tlen_ - r.length);
            s.end = std::min(s.end, tlen_ - r.length + 1);
        }
        if (r.plain && r.nextEntry != kNone) Limit(s, r.nextEntry);
        stack_[depth_++] = s; // one open star per "*" at most
        return Outcome::Failed;
    }

    // The next text place of the innermost open star that may start its rest: the rest's first
    // character is "{" or "[" or equals the text character there. Stars without places left have
    // failed for good and are recorded so.
    bool NextPlace(size_t& pi, size_t& ti) {
        while (depth_ > 0) {
            Star& s = stack_[depth_ - 1];
            const Rest& r = rests_[s.entry];
            const char c = pat_[r.at] == '\\' ? pat_[r.at + 1] : pat_[r.at];
            while (s.next < s.end) {
                ++steps;
                size_t t = s.next++;
                if (c == '{' || c == '[' || text_[t] == c) {
                    pi = r.at, ti = t;
                    return true;
                }
            }
            Star done = s;
            --depth_;
            MarkFailed(done.entry, done.enteredAt);
        }
        return false;
    }

    const char* pat_;
    const char* text_;
    size_t plen_, tlen_;
    // Per pattern place after a "*": the star's record; the open stars, innermost last.
    Rest* rests_ = nullptr;
    Star* stack_ = nullptr;
    size_t depth_ = 0;
    Rest restsInline_[kInline];
    Star stackInline_[kInline];
    std::vector<Rest> restsHeap_;
    std::vector<Star> stackHeap_;
};

} // namespace

extern "C" int orv_glob_match(const char* pattern, const char* text, int leadingDot) {
    if (!pattern || !text) return 0;
    Glob glob(pattern, text);
    bool matched = glob.Run(leadingDot != 0);
    g_globSteps = glob.steps;
    return matched ? 1 : 0;
}

uint64_t orv_glob_last_steps() {
    return g_globSteps;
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
