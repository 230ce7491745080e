// Case mapping by language, the glob matcher on a table, against plain backtracking and on inputs
// that make backtracking explode, the name rule, numeric checks and keyed attachments.
#include "lang_fixture.h"
#include "toolkit/orv_chars_internal.h"
#include "vbase/toolkit/key_attach.h"
#include "vbase/toolkit/orv_chars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using vbtest::LangScope;

// 0xE9 and 0xC9 differ by 0x20, as ASCII letter pairs do. 0xF7 and 0xD7 are that far apart too but
// are not letters, so a plain offset would wrongly turn one into the other.
TEST(OrvChars, Latin1CaseRuleFollowsTheLanguage) {
    {
        LangScope scope(LANG_FRENCH);
        EXPECT_EQ(char_to_upper(0xE9), 0xC9);
        EXPECT_EQ(char_to_upper(0xF7), 0xF7);
        EXPECT_EQ(char_to_lower(0xC9), 0xE9);
        EXPECT_EQ(char_to_lower(0xD7), 0xD7);
        EXPECT_EQ(wchar_to_upper(0xE9), 0xC9);
        EXPECT_EQ(wchar_to_lower(0xDE), 0xFE);
        char s[8];
        str_to_upper("caf\xE9", s);
        EXPECT_STREQ(s, "CAF\xC9");
    }
    LangScope scope(LANG_ENGLISH);
    EXPECT_EQ(char_to_upper(0xE9), 0xE9);
    EXPECT_EQ(char_to_upper('q'), 'Q');
    EXPECT_EQ(wchar_to_upper(0xE9), 0xE9);
    wchar_t w[4];
    EXPECT_EQ(wstr_to_lower(L"AbC", w), 1);
    EXPECT_EQ(std::wstring(w), L"abc");
}

// With dot set, '*' and '?' refuse a leading '.' in the text, while a literal '.' takes it. Braces
// keep the first alternative that fits: "{a,ab}c" on "abc" takes "a", compares 'c' with 'b' and
// fails without going back to "ab".
TEST(OrvChars, GlobTable) {
    struct Case {
        const char *pattern, *text;
        int dot, want;
    } cases[] = {
        {"*.{c,h}", "main.h", 0, 1},
        {"{abc,ab}", "ab", 0, 0},
        {"{a,ab}c", "abc", 0, 0},
        {"{a,}x", "x", 0, 1},
        {"*", ".profile", 1, 0},
        {".*", ".profile", 1, 1},
        {"?x", ".x", 1, 0},
        {"*", ".profile", 0, 1},
        {"[!a-c]x", "dx", 0, 1},
        {"[!a-c]x", "bx", 0, 0},
        {"[a\\]]", "]", 0, 1},
        {"\\*", "*", 0, 1},
        {"", "", 0, 1},
        {"", "a", 0, 0},
        {"a*b?d", "aXXbcd", 0, 1},
        {"*?", "", 0, 0},
        {"__ovktempfile__*.neu*", "__ovktempfile__12.neu3", 0, 1},
        // Ends of the pattern in the middle of an item never read past the terminator.
        {"a\\", "a", 0, 0},
        {"*\\", "ab", 0, 0},
        {"[ab", "a", 0, 0},
        {"[a-", "a", 0, 0},
        {"{ab", "ab", 0, 0},
        {"x{a,b", "xa", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orv_glob_match(c.pattern, c.text, c.dot), c.want) << c.pattern << " / " << c.text;
}

// The matching rules followed literally, trying every place after each star by recursion:
// exponential in the worst case, which the short inputs of the random set never reach.
class BacktrackingGlob {
public:
    BacktrackingGlob(const char* pattern, const char* text) : p_(pattern), t_(text) {}

    // Tells whether the whole pattern from pi matches the whole text from ti. Set and Braces
    // advance both positions by reference; only a star recurses, on copies, so a failed attempt
    // leaves the positions here as they were.
    bool Match(size_t pi, size_t ti, bool dot) const {
        for (;;) {
            char c = p_[pi];
            if (!c) return !t_[ti];
            // Worked out on each turn because ti may still be 0 after an empty alternative:
            // "{a,}*" on ".x" with dot set passes the braces and is refused at the star.
            bool atDot = dot && ti == 0 && t_[0] == '.';
            switch (c) {
            case '*': {
                if (atDot) return false;
                ++pi;
                for (; p_[pi] == '*' || p_[pi] == '?'; ++pi)
                    if (p_[pi] == '?' && !t_[ti++]) return false;
                if (!p_[pi]) return true;
                // The next literal lets the loop skip places where recursion cannot succeed. A
                // backslash that ends the pattern makes it 0, which is refused.
                char first = p_[pi] == '\\' ? p_[pi + 1] : p_[pi];
                if (!first) return false;
                // The place after the last character is tried too: "*{,a}" on "b" matches only
                // there, through the empty alternative.
                for (size_t t = ti; t <= std::strlen(t_); ++t)
                    if ((first == '{' || first == '[' || t_[t] == first) && Match(pi, t, false)) return true;
                return false;
            }
            case '?':
                if (!t_[ti] || atDot) return false;
                ++pi, ++ti;
                break;
            case '[':
                if (!Set(pi, ti)) return false;
                break;
            case '\\':
                // The end of the pattern is checked first; otherwise a final backslash at the end
                // of the text would compare terminator with terminator and step past both.
                if (!p_[pi + 1] || p_[pi + 1] != t_[ti]) return false;
                pi += 2, ++ti;
                break;
            case '{':
                if (!Braces(pi, ti)) return false;
                break;
            default:
                if (c != t_[ti]) return false;
                ++pi, ++ti;
            }
        }
    }

private:
    // Reads one set member, escaped or not, and moves p past it. Members are signed, so bytes from
    // 0x80 up rank below ASCII in a range.
    bool Item(size_t& p, signed char& out) const {
        if (p_[p] == '\\') ++p;
        if (!p_[p]) return false;
        out = static_cast<signed char>(p_[p++]);
        return true;
    }
    // The positions move only on success, past the ']' and one character on. Even a negated set
    // needs a character to match.
    bool Set(size_t& pi, size_t& ti) const {
        auto tc = static_cast<signed char>(t_[ti]);
        if (!tc) return false;
        size_t p = pi + 1;
        bool negated = p_[p] == '!';
        if (negated) ++p;
        for (;;) {
            // No member matched, so the answer is negated itself: "[]" matches nothing and "[!]"
            // any one character.
            if (p_[p] == ']') {
                if (negated) pi = p + 1, ++ti;
                return negated;
            }
            signed char lo, hi;
            if (!Item(p, lo)) return false;
            hi = lo;
            // Whatever follows '-' is the upper bound, even a ']', so "[a-]" is not closed by that
            // bracket. A range with lo above hi matches nothing.
            if (p_[p] == '-' && (++p, !Item(p, hi))) return false;
            if (tc < lo || tc > hi) continue;
            // After a hit the rest is still walked, because an unclosed set fails: "[ab" on "a"
            // gives no match. An escaped ']' is stepped over and does not end the set.
            for (; p_[p] != ']'; ++p)
                if (!p_[p] || (p_[p] == '\\' && !p_[++p])) return false;
            if (!negated) pi = p + 1, ++ti;
            return !negated;
        }
    }
    bool Braces(size_t& pi, size_t& ti) const {
        for (size_t p = pi + 1;; ++p) {
            size_t k = 0;
            bool mismatch = false;
            for (; p_[p] != ',' && p_[p] != '}'; ++p) {
                if (!p_[p]) return false;
                if (p_[p] == '{' || mismatch) continue;
                // Running out of text ends the whole group, not just this alternative: "{abc,ab}"
                // on "ab" matches two characters, meets the terminator at 'c' and fails before
                // "ab" is tried.
                if (!t_[ti + k]) return false;
                if (p_[p] == t_[ti + k])
                    ++k;
                else
                    mismatch = true;
            }
            if (!mismatch) {
                for (; p_[p] != '}'; ++p)
                    if (!p_[p]) return false;
                pi = p + 1, ti += k;
                return true;
            }
            if (p_[p] == '}') return false;
        }
    }

    const char* p_;
    const char* t_;
};

TEST(OrvChars, GlobAgreesWithBacktrackingOnARandomSet) {
    // The fixed seed draws the same cases on every run, so a failure can be repeated.
    std::mt19937 rng(1414);
    auto draw = [&](const std::string& from, size_t most) {
        std::string s(rng() % (most + 1), ' ');
        for (char& c : s)
            c = from[rng() % from.size()];
        return s;
    };
    for (int i = 0; i < 60000; ++i) {
        // Every kind of item on short texts, and plain patterns on longer ones.
        const bool plain = i % 3 == 0;
        std::string pattern = plain ? draw("ab*?", 14) : draw("ab.*?[]!-\\{},", 10);
        std::string text = plain ? draw("ab", 12) : draw("ab.*]{},-", 8);
        int dot = int(rng() % 2);
        int want = BacktrackingGlob(pattern.c_str(), text.c_str()).Match(0, 0, dot != 0) ? 1 : 0;
        ASSERT_EQ(orv_glob_match(pattern.c_str(), text.c_str(), dot), want)
            << "pattern " << pattern << " text " << text << " dot " << dot;
    }
}

// The work is counted in steps: at most proportional to pattern length times text length where
// stars must try many places, and to their sum where they cannot; large inputs need no more memory
// than their own size.
TEST(OrvChars, GlobWorkIsBoundedOnHardInputs) {
    auto repeat = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        std::string pattern, text;
        int want;
        bool linear; // a bound by the sum of the lengths
    } cases[] = {
        {repeat("*a", 2047) + "b", std::string(4096, 'a'), 0, false},
        {repeat("*a", 2048), std::string(4096, 'a'), 1, false},
        {repeat("*{a,b}", 1000) + "c", std::string(2000, 'a'), 0, false},
        {repeat("*[ab]", 1000) + "c", std::string(2000, 'b'), 0, false},
        // Many stars, each with one place to try: no recursion depth, no table of all pairs.
        {repeat("*a", 50000) + "b", std::string(50000, 'a'), 0, true},
        {"*" + std::string(200000, 'b'), std::string(200000, 'a'), 0, true},
        {"*" + std::string(200000, 'a'), std::string(200000, 'a'), 1, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(orv_glob_match(c.pattern.c_str(), c.text.c_str(), 0), c.want) << c.pattern.substr(0, 20);
        // The added 1 counts the terminator. For the 50000 stars the linear bound is 8 * (100002 +
        // 50001) = 1200024 steps, where the product bound would allow about 20 billion.
        const uint64_t p = c.pattern.size() + 1, t = c.text.size() + 1;
        EXPECT_LE(orv_glob_last_steps(), c.linear ? 8 * (p + t) : 4 * p * t) << c.pattern.substr(0, 20);
    }
}

TEST(OrvChars, NameRule) {
    LangScope scope(LANG_ENGLISH);
    // The wildcard setting persists between calls, so the test turns it off first and last.
    // name_allow_wildcards returns the earlier setting: 0 on the first call below, 1 on the
    // second.
    name_disallow_wildcards();
    EXPECT_EQ(wname_valid_length(L"-x"), 0);
    EXPECT_EQ(wname_valid_length(L"ab_c-9"), 6);
    // The result is the length of the good prefix: '*' stops it after 2 characters while wildcards
    // are off.
    EXPECT_EQ(wname_valid_length(L"ab*c"), 2);
    EXPECT_EQ(name_has_bad_char("a b"), 1);
    EXPECT_EQ(name_has_bad_char(nullptr), 0);
    std::string longName(400, 'n'); // longer than any fixed name buffer
    EXPECT_EQ(name_has_bad_char(longName.c_str()), 0);
    EXPECT_EQ(name_allow_wildcards(), 0);
    EXPECT_EQ(wname_has_bad_char(L"ab*?$"), 0);
    EXPECT_EQ(wname_has_bad_char(L"part<v1>"), 0);
    EXPECT_EQ(wname_has_bad_char(L"part<v1>x"), 1);
    EXPECT_EQ(wname_valid_length(L"part<v1"), 6); // a part still open
    EXPECT_EQ(wname_has_bad_char(L"<v1>"), 1);    // not at the first character
    EXPECT_EQ(name_allow_wildcards(), 1);
    name_disallow_wildcards();
    EXPECT_EQ(is_name_char('a'), 1);
    EXPECT_EQ(is_name_char('-'), 1);
    EXPECT_EQ(is_name_char('.'), 0);
}

TEST(OrvChars, SmallTextChecks) {
    struct ShortCase {
        const char* text;
        int want;
    } shorts[] = {{"0", 0},           {"-12", -12}, {"012", 0}, {"40000", 0}, {"32767", 32767},
                  {"-32768", -32768}, {"12a", 0},   {"-", 0},   {"", 0},      {"99999999999999999999", 0}};
    // A result of 0 stands for refused text as well as for "0". 40000 is refused, not wrapped to
    // -25536.
    for (const ShortCase& c : shorts)
        EXPECT_EQ(str_to_short(c.text), c.want) << c.text;
    EXPECT_TRUE(wstr_is_integer(L"+"));
    EXPECT_TRUE(wstr_is_integer(L""));
    EXPECT_TRUE(wstr_is_integer(L"-42"));
    EXPECT_FALSE(wstr_is_integer(L"4x"));
    EXPECT_EQ(str_is_blank(" \t\n"), 1);
    EXPECT_EQ(str_is_blank(" x"), 0);
    char d[4] = "zz";
    // The size counts the terminator: "abc" needs 4 and fits, "abcd" needs 5, so it returns 1 and
    // empties the destination instead of cutting the text.
    EXPECT_EQ(str_copy_bounded("abc", 4, d), 0);
    EXPECT_STREQ(d, "abc");
    EXPECT_EQ(str_copy_bounded("abcd", 4, d), 1);
    EXPECT_STREQ(d, "");
    d[0] = 'q';
    EXPECT_EQ(str_copy_bounded("", 0, d), 1); // no room even for the terminator: nothing written
    EXPECT_EQ(d[0], 'q');
    char p[] = "a\\b|c/d";
    // 3 turns '\\', '|' and '/' into '/', 4 turns them into '\\', and 5 leaves the text alone.
    path_separators_convert(p, 3, 0);
    EXPECT_STREQ(p, "a/b/c/d");
    path_separators_convert(p, 4, 0);
    EXPECT_STREQ(p, "a\\b\\c\\d");
    path_separators_convert(p, 5, 0);
    EXPECT_STREQ(p, "a\\b\\c\\d");
}

namespace {

// The callbacks log here because Release and Copy get no context argument to report through. The
// test clears the log first and then compares the order of calls.
std::vector<std::string> g_calls;
void Release(uintptr_t v) {
    g_calls.push_back("release " + std::to_string(v));
}
void Copy(uintptr_t v, uintptr_t* out) {
    g_calls.push_back("copy " + std::to_string(v));
    *out = v + 100;
}
// Adds to what Copy has already stored, so it has to run second: 7 becomes 107, then 1107 with a
// context of 1000.
void ContextCopy(uintptr_t v, uintptr_t* out, void* context) {
    g_calls.push_back("ctx " + std::to_string(v));
    *out += *static_cast<uintptr_t*>(context);
}

} // namespace

TEST(KeyAttach, RegisterSlotCopyAndFree) {
    g_calls.clear();
    int key = -1;
    EXPECT_EQ(key_attach_register_once(Release, Copy, ContextCopy, &key), 1);
    int first = key;
    EXPECT_GE(first, 0);
    // Registering a known key again keeps the first callbacks: null ones are passed here, yet the
    // log below still shows the copy calls.
    EXPECT_EQ(key_attach_register_once(Release, nullptr, nullptr, &key), 1);
    EXPECT_EQ(key, first);

    void* list = nullptr;
    // With 0 as the last argument a missing slot is only reported as null; with 1 it is made.
    EXPECT_EQ(key_attach_slot(&list, key, 0), nullptr);
    *key_attach_slot(&list, key, 1) = 7;
    EXPECT_EQ(*key_attach_slot(&list, key, 0), 7u);
    EXPECT_EQ(key_attach_slot(&list, 100000, 1), nullptr); // never registered: nothing made

    void* copy = nullptr;
    uintptr_t context = 1000;
    key_attach_copy_all(&list, &copy, &context);
    EXPECT_EQ(*key_attach_slot(&copy, key, 0), 1107u);
    key_attach_copy_all(&list, &copy, &context); // what the destination held is released first
    key_attach_free_all(&list);
    key_attach_free_all(&copy);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(copy, nullptr);
    // The second copy releases the old 1107 before it copies 7 again. The two frees then give
    // "release 7" for list and "release 1107" for copy.
    std::vector<std::string> want = {"copy 7", "ctx 7",     "release 1107", "copy 7",
                                     "ctx 7",  "release 7", "release 1107"};
    EXPECT_EQ(g_calls, want);
}

TEST(OrvChars, CaseRuleIsDecidedAfterTheLanguageChoice) {
    // The language chosen from ORV_LANG, not the temporary language 0 the choice itself runs under.
    LangScope scope(vbtest::LangEnv{"french", nullptr});
    // 0xC9 shows that the French rule is in force; under English the same byte comes back
    // unchanged.
    EXPECT_EQ(char_to_upper(0xE9), 0xC9);
}
