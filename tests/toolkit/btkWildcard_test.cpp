// The wildcard matcher: its answers beside a direct recursive reading of the matching rules, on a
// table and on random patterns in three character locales, and its work on patterns of many stars
// and sets, bounded by its step count.
#include "toolkit/btkWildcard.h"

#include "text_locale.h"
#include "vbase/toolkit/btkStrBuf.h"
#include "vbase/toolkit/btkString.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The rules read one at a time, recursively: a pattern character equal to the text character
// matches it; otherwise '?', a set up to the first ']', a backslash and its next character, and '*'
// (the rest when it ends the pattern, else every position up to the last character, failing at the
// end of the text). Exponential on many stars, so it only sees short patterns.
class Reference {
public:
    Reference(const char* text, const char* pattern) : f_(btkMBStrFunc::Get()) {
        Split(text, t_);
        Split(pattern, p_);
    }
    bool Match() { return At(0, 0); }

private:
    void Split(const char* s, std::vector<std::string>& out) {
        for (size_t i = 0; s[i];) {
            size_t n = size_t(f_->CharLength(s + i));
            out.emplace_back(s + i, n);
            i += n;
        }
    }
    bool Eq(const std::string& a, const std::string& b) const {
        return f_->CharCompare(a.c_str(), b.c_str()) == 0;
    }
    bool Is(size_t pi, char c) const { return p_[pi].size() == 1 && p_[pi][0] == c; }

    bool At(size_t ti, size_t pi) {
        const size_t nt = t_.size(), np = p_.size();
        if (pi == np) return ti == nt;
        if (ti < nt && Eq(t_[ti], p_[pi])) return At(ti + 1, pi + 1);
        if (Is(pi, '?')) return ti < nt && At(ti + 1, pi + 1);
        if (Is(pi, '[')) {
            size_t end = pi + 1;
            while (end < np && !Is(end, ']'))
                ++end;
            if (ti == nt || end == np) return false;
            bool hit = false;
            for (size_t e = pi + 1; e < end; ++e) {
                if (e + 2 < end && Is(e + 1, '-')) {
                    const char* c = t_[ti].c_str();
                    hit = hit || (f_->CharCompare(c, p_[e].c_str()) >= 0 &&
                                  f_->CharCompare(c, p_[e + 2].c_str()) <= 0);
                    e += 2;
                } else {
                    hit = hit || Eq(t_[ti], p_[e]);
                }
            }
            return hit && At(ti + 1, end + 1);
        }
        if (Is(pi, '\\')) return pi + 1 < np && ti < nt && Eq(t_[ti], p_[pi + 1]) && At(ti + 1, pi + 2);
        if (Is(pi, '*')) {
            if (pi + 1 == np) return true;
            for (size_t k = ti; k < nt; ++k)
                if (At(k, pi + 1)) return true;
            return false;
        }
        return false;
    }

    const btkOBSFunc* f_;
    std::vector<std::string> t_, p_;
};

bool Matches(const std::string& text, const std::string& pattern, size_t* steps = nullptr) {
    return btkWildcardMatch(text.c_str(), pattern.c_str(), btkMBStrFunc::Get(), steps);
}

struct Case {
    const char *text, *pattern;
};

// Patterns where the literal rule, the set rules and the star rules meet.
const Case kCases[] = {
    {"a*b", "a*"},    {"a*", "a*"},    {"*abc", "*c"},   {"a", "a**"},       {"ab", "a**"},
    {"", "**"},       {"ab", "*?*"},   {"[ab]", "[ab]"}, {"a", "[ab]"},      {"[", "[a"},
    {"a]", "[a]]"},   {"]", "[]]"},    {"-", "[a-]"},    {"b", "[a-c-e]"},   {"d", "[a-c-e]"},
    {"-", "[a-c-e]"}, {"\\", "\\"},    {"\\a", "\\a"},   {"a", "\\a"},       {"*", "\\*"},
    {"ab", "*\\b"},   {"?", "[?]"},    {"x", "[!x]"},    {"!", "[!x]"},      {"aXbXc", "*X*X*"},
    {"aXb", "*X*X*"}, {"[x]", "*[x]"}, {"ax", "*[x]"},   {"abc", "a[b-b]*"},
};

TEST(btkWildcard, TableAgreesWithTheRules) {
    vbtest::TextLocale utf8("C.UTF-8");
    for (const Case& c : kCases)
        EXPECT_EQ(Matches(c.text, c.pattern), Reference(c.text, c.pattern).Match())
            << c.text << " ~ " << c.pattern;
}

// Random texts and patterns over characters that matter to the rules, multibyte ones included.
void Differential(const std::vector<std::string>& textChars, const std::vector<std::string>& patternChars,
                  unsigned seed) {
    std::mt19937 rng(seed);
    auto pick = [&](const std::vector<std::string>& from, size_t most) {
        std::string s;
        for (size_t n = rng() % (most + 1); n > 0; --n)
            s += from[rng() % from.size()];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string text = pick(textChars, 8), pattern = pick(patternChars, 8);
        ASSERT_EQ(Matches(text, pattern), Reference(text.c_str(), pattern.c_str()).Match())
            << '"' << text << "\" ~ \"" << pattern << '"';
    }
}

TEST(btkWildcard, RandomPatternsAgreeWithTheRules) {
    const std::vector<std::string> ascii = {"a", "b", "-", "*", "?", "[", "]", "\\"};
    std::vector<std::string> asciiPattern = ascii;
    asciiPattern.insert(asciiPattern.end(), {"*", "?", "[a-b]", "[", "\\", "[a-b", "a-b", "b-a"});
    {
        vbtest::TextLocale c("C");
        Differential(ascii, asciiPattern, 1);
    }
    {
        // Two- and three-byte characters, a range between them, and a lead byte cut off.
        vbtest::TextLocale utf8("C.UTF-8");
        std::vector<std::string> text = ascii, pattern = asciiPattern;
        text.insert(text.end(), {"\xC3\xA9", "\xE2\x82\xAC", "\xC3"});
        pattern.insert(pattern.end(), {"\xC3\xA9", "\xE2\x82\xAC", "[\xC3\xA0-\xC3\xAA]", "\xC3"});
        Differential(text, pattern, 2);
    }
    {
        // Shift-JIS characters whose second byte is '[', '\', ']' or 'A' on its own.
        vbtest::JapaneseLocale japanese;
        std::vector<std::string> text = ascii, pattern = asciiPattern;
        text.insert(text.end(), {"\x83\x5B", "\x95\x5C", "\x83\x5D", "\x83\x41", "A"});
        pattern.insert(pattern.end(),
                       {"\x83\x5B", "\x95\x5C", "\x83\x5D", "[\x83\x5B-\x83\x5D]", "\x83\x41", "A"});
        Differential(text, pattern, 3);
    }
}

TEST(btkWildcard, ManyStarsAndSetsTakeWorkBoundedByTheLengths) {
    struct Work {
        std::string text, pattern;
        bool match;
    };
    const std::string as(300, 'a');
    std::string stars(20000, '*');
    std::string sets;
    for (int i = 0; i < 2000; ++i)
        sets += "*[a";
    const Work cases[] = {
        {as + "b", stars + "b", true},
        {as, stars + "b", false},
        {"ab", std::string(100000, '*') + "b", true}, // a recursion per star would overflow the stack
        {as, sets + "]", true},
        {as + "b", sets + "]", false},
        {as, std::string(20000, '[') + "a]" + stars, true},
    };
    for (const Work& w : cases) {
        size_t steps = 0;
        EXPECT_EQ(Matches(w.text, w.pattern, &steps), w.match) << w.pattern.substr(0, 12);
        // One column of text positions per pattern character, and one of set memberships.
        EXPECT_LE(steps, 2 * (w.text.size() + 1) * (w.pattern.size() + 1)) << w.pattern.substr(0, 12);
    }
}

TEST(btkWildcard, EmptyPatternAndTexts) {
    EXPECT_TRUE(Matches("", ""));
    EXPECT_FALSE(Matches("a", ""));
    EXPECT_TRUE(Matches("", "*"));
    EXPECT_FALSE(Matches("", "?"));
    EXPECT_FALSE(Matches("", "[a]"));
}

} // namespace
