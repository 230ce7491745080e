// The wildcard matcher. Patterns without sets or backslashes, against texts without '*', take a
// walk that keeps only the last star. Every other pair is read backwards over the pattern: for each
// pattern position, from the end to the start, one column holds for every text position whether the
// rest of the text matches the rest of the pattern. A column needs only the next two columns and the
// one after the ']' that closes a set, so every (text, pattern) position pair is decided once, with
// no recursion and a few columns of memory.
#include "toolkit/btkWildcard.h"

#include "toolkit/btkText.h"
#include "vbase/toolkit/btkStrBuf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kNone = size_t(-1);

/// The bytes of the character at s, at least one.
size_t CharBytes(const btkOBSFunc* f, const char* s) {
    const int n = f->CharLength(s);
    return n < 1 ? 1 : size_t(n);
}

// A text split into characters: where each one starts, and the end.
class Chars {
public:
    Chars(const char* s, const btkOBSFunc* f) : text_(s), at_(std::strlen(s) + 1) {
        size_t* at = at_.data();
        size_t i = 0;
        for (; s[i]; i += CharBytes(f, s + i))
            at[count_++] = i;
        at[count_] = i;
    }
    size_t Count() const { return count_; }
    const char* operator[](size_t i) { return text_ + at_.data()[i]; }
    /// Whether character i is the one byte c.
    bool Is(size_t i, char c) {
        const size_t* at = at_.data();
        return text_[at[i]] == c && at[i + 1] - at[i] == 1;
    }

private:
    const char* text_;
    btkScratch<size_t, 128> at_;
    size_t count_ = 0;
};

enum class Kind : uint8_t { Plain, AnyOne, Set, Escape, Star };

class Matcher {
public:
    Matcher(const char* text, const char* pattern, const btkOBSFunc* f)
        : f_(f), t_(text, f), p_(pattern, f) {}

    bool Run(size_t* steps);

private:
    bool Eq(size_t ti, size_t pi) { return f_->CharCompare(t_[ti], p_[pi]) == 0; }
    // Whether text character ti lies in the range of pattern characters lo .. hi.
    bool InRange(size_t ti, size_t lo, size_t hi) {
        return f_->CharCompare(t_[ti], p_[lo]) >= 0 && f_->CharCompare(t_[ti], p_[hi]) <= 0;
    }
    Kind KindAt(size_t pi) {
        if (p_.Is(pi, '?')) return Kind::AnyOne;
        if (p_.Is(pi, '[')) return Kind::Set;
        if (p_.Is(pi, '\\')) return Kind::Escape;
        if (p_.Is(pi, '*')) return Kind::Star;
        return Kind::Plain;
    }

    const btkOBSFunc* f_;
    Chars t_, p_;
};

// Column pi, text position ti: the rest of the text from ti against the rest of the pattern from pi.
//  - A pattern character equal to the text character matches it: the value is next[ti + 1].
//  - Otherwise the wildcard rule: '?' takes one character (next[ti + 1]); a set takes one character
//    that it holds (target[ti + 1], target being the column after its ']'); a backslash takes the
//    character equal to the one after it (after[ti + 1]); a '*' ending the pattern takes the rest;
//    another '*' tries every position from ti to the last character (any next[k], ti <= k < end), and
//    fails at the end of the text; any other character fails.
// Set membership is a column too: hit[ti] says whether text character ti is one of the set's
// elements from pattern position s on, computed from the element at s and the memberships from
// s + 1 (after a single element) or s + 3 (after a range "x-y").
bool Matcher::Run(size_t* steps) {
    const size_t nt = t_.Count(), np = p_.Count();
    const size_t width = nt + 1;
    btkScratch<uint8_t, 1024> store(8 * width);
    std::fill(store.data(), store.data() + 8 * width, 0);
    uint8_t* col = store.data();
    uint8_t* next = col + width;   // pattern position pi + 1
    uint8_t* after = next + width; // pi + 2
    uint8_t* target = after + width;
    uint8_t* hit = target + width; // memberships from pi, made in the step for pi
    uint8_t* hit1 = hit + width;   // from pi + 1, pi + 2 and pi + 3
    uint8_t* hit2 = hit1 + width;
    uint8_t* hit3 = hit2 + width;
    next[nt] = 1; // the end of the pattern matches the end of the text only
    bool anyNext = true, anyAfter = false, anyTarget = false;
    size_t setEnd = kNone; // the first ']' after pi
    bool hasSets = false;
    for (size_t i = 0; i < np && !hasSets; ++i)
        hasSets = p_.Is(i, '[');
    size_t cells = 0;
    bool matched = np == 0 && nt == 0;

    for (size_t pi = np; pi-- > 0;) {
        if (pi + 1 < np && p_.Is(pi + 1, ']')) {
            setEnd = pi + 1;
            std::copy(after, after + width, target);
            anyTarget = anyAfter;
        }
        // Every column from here on reads only false columns.
        if (!anyNext && !anyAfter && !anyTarget) break;

        // The first column is asked about the start of the text only.
        const size_t last = pi == 0 ? 0 : nt;
        // Fills the column from the wildcard rule's answer; the literal rule decides only where it
        // would give another answer. `run` is any next[k] for ti <= k < nt.
        auto fill = [&](auto wild) {
            bool run = last < nt && std::find(next + last + 1, next + nt, 1) != next + nt;
            bool any = false;
            for (size_t ti = last + 1; ti-- > 0;) {
                const bool inText = ti < nt;
                if (inText) run = run || next[ti];
                bool v = wild(ti, inText, run);
                if (inText && bool(next[ti + 1]) != v && Eq(ti, pi)) v = next[ti + 1];
                col[ti] = v;
                any = any || v;
            }
            cells += last + 1;
            return any;
        };
        bool any = false;
        switch (KindAt(pi)) {
        case Kind::Plain:
            any = fill([](size_t, bool, bool) { return false; });
            break;
        case Kind::AnyOne:
            any = fill([&](size_t ti, bool inText, bool) { return inText && next[ti + 1]; });
            break;
        case Kind::Set:
            any = fill([&](size_t ti, bool inText, bool) {
                return inText && setEnd != kNone && target[ti + 1] && hit1[ti];
            });
            break;
        case Kind::Escape:
            any = fill([&](size_t ti, bool inText, bool) {
                return inText && pi + 1 < np && after[ti + 1] && Eq(ti, pi + 1);
            });
            break;
        case Kind::Star:
            any = fill([&](size_t, bool inText, bool run) { return pi + 1 == np || (inText && run); });
            break;
        }
        if (pi == 0) {
            matched = col[0];
            break;
        }

        // The memberships from pi, for a set that opens before pi and closes at setEnd; only text
        // characters that the set's target column accepts are asked about.
        if (hasSets) {
            if (setEnd == kNone || p_.Is(pi, ']')) {
                std::fill(hit, hit + nt, 0);
            } else {
                const bool range = pi + 2 < setEnd && p_.Is(pi + 1, '-');
                const uint8_t* rest = range ? hit3 : hit1;
                for (size_t ti = 0; ti < nt; ++ti)
                    hit[ti] = target[ti + 1] && (rest[ti] || (range ? InRange(ti, pi, pi + 2) : Eq(ti, pi)));
                cells += nt;
            }
            std::swap(hit3, hit2);
            std::swap(hit2, hit1);
            std::swap(hit1, hit); // hit now holds the oldest memberships, free for the next step
        }
        std::swap(after, next);
        std::swap(next, col); // col now holds pi + 2's old column, free for the next step
        anyAfter = anyNext;
        anyNext = any;
    }
    if (steps) *steps = cells;
    return matched;
}

// Patterns of plain characters, '?' and '*' against a text without '*': the literal rule then never
// meets a star, and '?' takes one character under either rule, so the walk that keeps only the last
// star is exact. A later star can take every text that an earlier one could hand it, so the earlier
// one is never tried again. The walk needs no memory and, for the usual listing patterns, reads each
// text character about once.
bool WalkMatch(const char* t, const char* p, const btkOBSFunc* f, size_t* steps) {
    const char* afterStar = nullptr; // the pattern after the last star
    const char* starTook = nullptr;  // where the text stood when the last star was tried last
    size_t walked = 1;
    bool matched = true;
    for (; *t; ++walked) {
        if (*p == '*') {
            afterStar = ++p;
            starTook = t;
        } else if (*p && (*p == '?' || f->CharCompare(t, p) == 0)) {
            t += CharBytes(f, t);
            p += CharBytes(f, p);
        } else if (afterStar) {
            starTook += CharBytes(f, starTook);
            t = starTook;
            p = afterStar;
        } else {
            matched = false;
            break;
        }
    }
    if (steps) *steps = walked;
    // At the end of the text only the end of the pattern, or one star that ends it, matches.
    return matched && (!*p || (p[0] == '*' && !p[1]));
}

} // namespace

bool btkWildcardMatch(const char* text, const char* pattern, const btkOBSFunc* chars, size_t* steps) {
    if (!std::strchr(text, '*') && !std::strpbrk(pattern, "[\\"))
        return WalkMatch(text, pattern, chars, steps);
    return Matcher(text, pattern, chars).Run(steps);
}
