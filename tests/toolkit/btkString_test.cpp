// The toolkit strings: shared storage and copy on write, search, replace, tokens and wildcards,
// conversions in the UTF-8, C and Japanese character locales.
#include "text_locale.h"
#include "vbase/toolkit/btkString.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>

using vbtest::TextLocale;

// Equal Text() pointers prove that two strings share one storage, and RefCount() tells how many
// strings hold it. The append must give b a text of its own before writing, which drops both
// counts to 1 and leaves a unchanged.
TEST(btkString, CopiesShareStorageUntilOneChanges) {
    btkString a("hello");
    btkString b(a);
    EXPECT_EQ(a.Text(), b.Text());
    EXPECT_EQ(a.RefCount(), 2);
    b += " world";
    EXPECT_STREQ(a.Text(), "hello");
    EXPECT_STREQ(b.Text(), "hello world");
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(b.RefCount(), 1);
    btkString c;
    // Assignment joins the existing storage just as copy construction does, so the Replace that
    // follows has to detach c first or a would read "jello" too.
    c = a;
    EXPECT_EQ(c.Text(), a.Text());
    c.Replace(0, 1, "j");
    EXPECT_STREQ(a.Text(), "hello");
    EXPECT_STREQ(c.Text(), "jello");
}

// Every way of becoming empty tried here (default, copy, "" argument, assignment, concatenation,
// replacement) must end at the one static text. That text reports a count of 0, since its holders
// neither add to the count nor free it.
TEST(btkString, SharedEmptyTextIsNeverCountedOrReleased) {
    const char* empty = btkCSBuf::emptyStringBuf->Text();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(btkCSBuf::emptyStringBuf->Capacity(), 1);
    // Capacity is in bytes, not characters: the terminator alone takes 1 byte in the narrow buffer
    // and sizeof(wchar_t) in the wide one.
    EXPECT_EQ(btkWSBuf::emptyStringBuf->Capacity(), int(sizeof(wchar_t)));
    // The strings die at the end of each round, so a wrong release of the static text in one round
    // would show in the next.
    for (int i = 0; i < 3; ++i) {
        btkString e;
        btkString f(e);
        btkString g("");
        btkString h("x");
        h = "";
        // The concatenation yields "ab", so k owns real storage here; only the Replace empties it
        // and must move it back to the shared text.
        btkString k = btkString("ab") + "";
        k.Replace(0, 2, "");
        EXPECT_EQ(e.Text(), empty);
        EXPECT_EQ(f.Text(), empty);
        EXPECT_EQ(g.Text(), empty);
        EXPECT_EQ(h.Text(), empty);
        EXPECT_EQ(k.Text(), empty);
        EXPECT_EQ(e.RefCount(), 0);
    }
    EXPECT_EQ(btkCSBuf::emptyStringBuf->Text(), empty);
    EXPECT_STREQ(empty, "");
    btkWString w;
    EXPECT_EQ(w.Text(), btkWSBuf::emptyStringBuf->Text());
}

TEST(btkString, NullEmptyAndSelfReference) {
    // The cast selects the narrow constructor; a bare nullptr would fit the wide one as well. Null
    // is a state apart from empty: it survives copying, yet reads as "" and ends with the first
    // append.
    btkString n(static_cast<const char*>(nullptr));
    EXPECT_TRUE(n.IsNull());
    EXPECT_EQ(n.Length(), 0); // a null string reads as empty
    EXPECT_EQ(n.Find("a"), -1);
    EXPECT_TRUE(n == "");
    btkString m(n);
    EXPECT_TRUE(m.IsNull());
    n += "x";
    EXPECT_STREQ(n.Text(), "x");

    btkString s("abcdef");
    // The source lies inside the storage being replaced, so the old text must stay readable until
    // the tail is copied: offset 2 of "abcdef" gives "cdef".
    s = s.Text() + 2; // a part of its own text
    EXPECT_STREQ(s.Text(), "cdef");
    btkString shared(s);
    // Now the storage has a second holder. Taking the tail must detach s and leave "cdef" to the
    // other string.
    s = s.Text() + 1;
    EXPECT_STREQ(s.Text(), "def");
    EXPECT_STREQ(shared.Text(), "cdef");
    // Source and target are the same text, which may move as it grows; the appended part must be
    // the three characters from before the append.
    s += s;
    EXPECT_STREQ(s.Text(), "defdef");
    s += s.Text() + 4;
    EXPECT_STREQ(s.Text(), "defdefef");
    btkString t(s);
    // Both hazards at once: t must leave the storage it shares with s while its argument still
    // points into it. Offset 6 of "defdefef" is "ef".
    t += t.Text() + 6; // shared and self-referencing
    EXPECT_STREQ(t.Text(), "defdefefef");
    EXPECT_STREQ(s.Text(), "defdefef");
}

TEST(btkString, OperatorsAndComparisons) {
    btkString a("ab"), b("cd");
    EXPECT_STREQ((a + b).Text(), "abcd");
    EXPECT_STREQ((a + "x").Text(), "abx");
    EXPECT_STREQ(("x" + a).Text(), "xab");
    EXPECT_TRUE(a == "ab");
    EXPECT_TRUE("ab" == a);
    EXPECT_TRUE(a != b);
    // The two-argument constructor joins its parts, so "a" and "b" compare equal to "ab".
    EXPECT_TRUE(a == btkString("a", "b"));
    std::ostringstream out;
    out << a;
    EXPECT_EQ(out.str(), "ab");
    // The initial text is kept and output goes on after it; a standard string stream built the
    // same way would by default write over it from the start.
    btkStrstream ss("start ");
    ss << 42;
    EXPECT_EQ(ss.str(), "start 42");
}

TEST(btkString, SearchReplaceAndPieces) {
    TextLocale c("C");
    struct Find {
        const char *text, *needle;
        int at;
    } finds[] = {{"hello", "ll", 2}, {"hello", "x", -1}, {"hello", "", 0}, {"", "", 0}, {"", "a", -1}};
    for (const Find& f : finds)
        EXPECT_EQ(btkString(f.text).Find(f.needle), f.at) << f.text << "/" << f.needle;

    // A part longer than the text is neither its start nor its end, while a null or empty part
    // counts as both.
    struct Ends {
        const char *text, *part;
        bool starts, ends;
    } ends[] = {{"hello", "he", true, false},
                {"hello", "lo", false, true},
                {"hi", "hi!", false, false},
                {"hi", nullptr, true, true},
                {"hi", "", true, true}};
    for (const Ends& e : ends) {
        EXPECT_EQ(btkString(e.text).StartsWith(e.part), e.starts) << e.text;
        EXPECT_EQ(btkString(e.text).EndsWith(e.part), e.ends) << e.text;
    }

    // Both bounds are inclusive positions: 1 to 3 of "hello" is "ell". A last of -1 means through
    // the end, and one beyond the end is cut to it. Reversed bounds, or a first that is negative
    // or past the end, give an empty result.
    struct Sub {
        const char* text;
        int first, last;
        const char* result;
    } subs[] = {{"hello", 2, -1, "llo"},   {"hello", 3, 1, ""},  {"hello", 1, 3, "ell"},
                {"hello", 0, 99, "hello"}, {"hello", 9, -1, ""}, {"hello", -1, 2, ""}};
    for (const Sub& s : subs) {
        // The old content makes sure that an empty result is really written and not merely left
        // over.
        btkString r("junk");
        btkString(s.text).SubString(r, s.first, s.last);
        EXPECT_STREQ(r.Text(), s.result) << s.first << ".." << s.last;
    }

    // A count of 0 inserts, and a count running past the end is cut there. A position past the end
    // appends, so replacing at 9 in "hello" gives "hello?".
    struct Rep {
        const char* text;
        int position, count;
        const char *with, *result;
    } reps[] = {{"hello", 1, 3, "ipp", "hippo"}, {"hello", 0, 0, ">", ">hello"},
                {"hello", 5, 2, "!", "hello!"},  {"hello", 1, 99, "", "h"},
                {"hello", 9, 1, "?", "hello?"},  {"ab", 0, 2, "", ""},
                {"ab", 1, 0, "xyz", "axyzb"}};
    for (const Rep& r : reps) {
        btkString s(r.text);
        s.Replace(r.position, r.count, r.with);
        EXPECT_STREQ(s.Text(), r.result);
    }

    // The first number is the occurrence, counted from 1, where replacing starts: with 2, "aaa"
    // keeps its first letter and becomes "abb". A 0 there acts like 1. The second number limits
    // the replacements, -1 meaning no limit. Matches do not overlap, and replacing a text by
    // itself counts as 0 changes.
    struct All {
        const char *text, *from, *to;
        int first, max, replaced;
        const char* result;
    } alls[] = {
        {"aaa", "a", "b", 2, -1, 2, "abb"},        {"aaa", "a", "a", 1, -1, 0, "aaa"},
        {"aaa", "a", "b", 1, 0, 0, "aaa"},         {"aaaa", "aa", "x", 0, -1, 2, "xx"},
        {"abcabc", "abc", "<>", 1, 1, 1, "<>abc"}, {"a.b.c", ".", "::", 1, -1, 2, "a::b::c"},
        {"a.b.c", ".", "", 1, -1, 2, "abc"},       {"xyz", "q", "r", 1, -1, 0, "xyz"},
    };
    for (const All& a : alls) {
        btkString s(a.text);
        btkString keep(s);
        EXPECT_EQ(s.ReplaceAll(a.from, a.to, a.first, a.max), a.replaced) << a.text;
        EXPECT_STREQ(s.Text(), a.result) << a.text;
        EXPECT_STREQ(keep.Text(), a.text); // a sharing copy keeps its text
    }
}

TEST(btkString, Tokens) {
    // Flag 4 keeps empty tokens between delimiters, 1 and 2 together keep those at the two ends,
    // and 8 takes the delimiter string as a whole instead of as a set of characters. Thus "a:b::c"
    // splits by "::" into "a:b" and "c" with 8. An empty text has no tokens even with 7.
    struct Case {
        const char *text, *delims;
        int flags, count;
        const char* tokens[6];
    } cases[] = {
        {",a,,b,", ",", 0, 2, {"a", "b"}},
        {",a,,b,", ",", 4, 3, {"a", "", "b"}},
        {",a,,b,", ",", 4 | 1 | 2, 5, {"", "a", "", "b", ""}},
        {",a,,b,", ",", 1 | 2, 4, {"", "a", "b", ""}},
        {",,a", ",", 4, 2, {"", "a"}},
        {",,a", ",", 0, 1, {"a"}},
        {"a::b", "::", 8, 2, {"a", "b"}},
        {"a::b", "::", 0, 2, {"a", "b"}},
        {"a:b::c", "::", 8, 2, {"a:b", "c"}},
        {"a b\tc", " \t", 0, 3, {"a", "b", "c"}},
        {"", ",", 7, 0, {}},
        {"abc", ",", 0, 1, {"abc"}},
        {",", ",", 0, 0, {}},
    };
    for (const Case& c : cases) {
        btkString s(c.text);
        ASSERT_EQ(s.TokenCount(c.delims, c.flags), c.count) << c.text << " flags " << c.flags;
        for (int i = 0; i < c.count; ++i)
            EXPECT_STREQ(s.GetToken(i, c.delims, c.flags).Text(), c.tokens[i])
                << c.text << " flags " << c.flags << " token " << i;
        // An index one past the last token gives an empty string, which looks like a kept empty
        // token; only TokenCount tells them apart.
        EXPECT_STREQ(s.GetToken(c.count, c.delims, c.flags).Text(), "");
    }
    // The arguments are a first token and a number of tokens, and the result is the original
    // stretch of text with its inner delimiters. Tokens 1 and 2 are "b" and "c", hence "b,,c".
    // With flag 4 token 2 is the empty one, hence "b,". A count of -1 or one too large takes the
    // rest, without the trailing comma.
    btkString s("a,b,,c,");
    EXPECT_STREQ(s.GetTokens(1, 2, ",").Text(), "b,,c");
    EXPECT_STREQ(s.GetTokens(0, -1, ",").Text(), "a,b,,c");
    EXPECT_STREQ(s.GetTokens(1, 0, ",").Text(), "");
    EXPECT_STREQ(s.GetTokens(2, 9, ",").Text(), "c");
    EXPECT_STREQ(s.GetTokens(1, 2, ",", 4).Text(), "b,");
    EXPECT_STREQ(s.GetTokens(9, 1, ",").Text(), "");
}

TEST(btkString, WildcardMatch) {
    // The pattern has to cover the whole text, so "ab" does not match "abc". A backslash makes the
    // next character literal, "!" negates a set, and a dash just before the closing bracket stands
    // for itself. An unclosed set or a lone final backslash makes the match fail.
    struct Case {
        const char *text, *pattern;
        bool match;
    } cases[] = {
        {"abc", "a*", true},
        {"abc", "a?c", true},
        {"abc", "[a-c]bc", true},
        {"abc", "ab", false},
        {"a*", "a\\*", true},
        {"ab", "a\\*", false},
        {"", "", true},
        {"a", "", false},
        {"", "*", true},
        {"", "?", false},
        {"abc", "*", true},
        {"abc", "*c", true},
        {"abc", "*b", false},
        {"abc", "a*b*c", true},
        {"abc", "[!a]bc", true},
        {"xbc", "[abc]bc", false},
        {"bbc", "[abc]bc", true},
        {"abc", "[a-", false},
        {"a", "a\\", false},
        {"*abc", "*c", false},
        {"a", "a**", false},
        {"ab", "a**", true},
        {"-", "[a-]", true},
        {"abc", "???", true},
        {"abcd", "???", false},
        {"a?c", "a?c", true},
        {"file.txt", "*.txt", true},
        {"file.txt", "*.doc", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(btkString(c.text).Match(c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(btkString, AdversarialWildcardStaysPolynomial) {
    // Exponential for a matcher that retries every star position without remembering failures.
    std::string text(400, 'a');
    // Forty "*a" pieces can be spread over 400 letters in a huge number of ways, and the final
    // "*b" fails for each of them. The second check adds a "b" to show that the same pattern can
    // succeed.
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    EXPECT_FALSE(btkString(text.c_str()).Match(pattern.c_str()));
    EXPECT_TRUE(btkString((text + "b").c_str()).Match(pattern.c_str()));
}

TEST(btkString, Numbers) {
    EXPECT_STREQ(btkString::FromInt(-5).Text(), "-5");
    EXPECT_STREQ(btkString::FromInt(0).Text(), "0");
    // Digits at the start are enough, so "12x" gives 12, but no digits at all is a failure. The
    // limit is 2147483647 even where long has 64 bits, so the next number up is refused.
    struct Case {
        const char* text;
        bool ok;
        long value;
    } cases[] = {{"12x", true, 12},
                 {"x", false, 0},
                 {"-7", true, -7},
                 {"", false, 0},
                 {"2147483647", true, 2147483647},
                 {"2147483648", false, 0},
                 {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        errno = 1234;
        long v = -1;
        EXPECT_EQ(btkString(c.text).ToLong(v), c.ok) << c.text;
        // The value is checked on success only; the 0 in the failing rows is a filler.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
        EXPECT_EQ(errno, 1234); // the error indicator keeps its value
    }
}

TEST(btkString, Utf8TextCountsCharacters) {
    TextLocale utf8("C.UTF-8");
    btkString s("h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC");
    EXPECT_EQ(s.Length(), 13);
    EXPECT_EQ(s.ByteLength(), 17);
    EXPECT_EQ(s.Find("w\xC3\xB6"), 6);
    btkString sub;
    // Positions are characters: 1 to 4 are four characters but five bytes, since the first takes
    // two.
    s.SubString(sub, 1, 4);
    EXPECT_STREQ(sub.Text(), "\xC3\xA9llo");
    // A two-byte character gives way to one byte, so the rest of the text must move down by a
    // byte.
    s.Replace(1, 1, "e");
    EXPECT_STREQ(s.Text(), "hello w\xC3\xB6rld \xE2\x82\xAC");
    btkString up;
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // escape before it.
    btkString("stra\xC3\x9F"
              "e \xC3\xA9t\xC3\xA9")
        .ToUpper(up);
    EXPECT_STREQ(up.Text(), "STRA\xC3\x9F"
                            "E \xC3\x89T\xC3\x89"); // sharp s has no one-char upper
    EXPECT_STREQ(btkString("\xC3\x89T\xC3\x89").Lowered().Text(), "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(btkString("\xC3\xA9t\xC3\xA9").Match("?t?"));
    // The range compares whole characters, U+00E9 lying between U+00E0 and U+00EA, not single
    // bytes.
    EXPECT_TRUE(btkString("\xC3\xA9").Match("[\xC3\xA0-\xC3\xAA]"));
    EXPECT_EQ(btkString("a\xC3\xA9"
                        "b\xC3\xA9"
                        "c")
                  .TokenCount("\xC3\xA9"),
              3);
    // A lead byte's trail is never taken for a delimiter or a match on its own.
    EXPECT_EQ(btkString("\xC3\xA9").Find("\xA9"), -1);

    btkString fromWide(L"\x00E9\x4E2D");
    EXPECT_STREQ(fromWide.Text(), "\xC3\xA9\xE4\xB8\xAD");
    btkWString w("h\xC3\xA9\xFF");
    EXPECT_EQ(std::wstring(w.Text()), L"h\x00E9\xFFFD"); // invalid byte: the default character
    EXPECT_EQ(w.Length(), 3);
    btkWString copy(w);
    EXPECT_EQ(copy.Text(), w.Text());
    // The wide copy shares its storage with w, so assigning a converted narrow string must detach
    // it and leave w as it was.
    copy = btkString("z");
    EXPECT_EQ(std::wstring(copy.Text()), L"z");
    EXPECT_EQ(std::wstring(w.Text()), L"h\x00E9\xFFFD");
}

TEST(btkString, CLocaleIsWindows1252ByteForByte) {
    TextLocale c("C");
    btkString s("caf\xE9 \x80");
    EXPECT_EQ(s.Length(), 6);
    btkString up;
    s.ToUpper(up);
    EXPECT_STREQ(up.Text(), "CAF\xE9 \x80"); // the "C" case rules map ASCII only
    // Conversion maps byte 0x80 to the euro sign U+20AC, as Windows-1252 does, and the way back
    // must restore the same bytes.
    btkWString w(s.Text());
    EXPECT_EQ(std::wstring(w.Text()), L"caf\x00E9 \x20AC");
    btkString back(w.Text());
    EXPECT_EQ(back, s);
    EXPECT_STREQ(btkString(L"\x4E2D!").Text(), "?!"); // unmappable: the default character
    // Above 8192 bytes the conversion counts first and writes into the string's storage.
    std::wstring big(10000, L'\x00E9');
    btkString large(big.c_str());
    EXPECT_EQ(large.ByteLength(), 10000);
    // Plain char may be signed, and 0xE9 would then compare as a negative number. Checking the
    // last byte shows that the conversion ran to the end.
    EXPECT_EQ(static_cast<unsigned char>(large.Text()[9999]), 0xE9);
}

TEST(btkString, JapaneseModeCountsShiftJisCharacters) {
    vbtest::JapaneseLocale ja;
    btkString s("\x88\x9F"
                "a\x88\xA0"); // two kanji and a letter in the character locale (CP932)
    EXPECT_EQ(s.Length(), 3);
    EXPECT_EQ(s.Find("a"), 1);
    btkString sub;
    // Character 2 starts at byte 3, after one two-byte character and the letter.
    s.SubString(sub, 2, -1);
    EXPECT_STREQ(sub.Text(), "\x88\xA0");
    // The trail byte 0x61 of a pair is no letter 'a'.
    EXPECT_EQ(btkString("\x88\x61").Find("a"), -1);
    btkWString w(s.Text());
    EXPECT_EQ(w.Length(), 3);
}

TEST(btkStringArray, HoldsCountedCopies) {
    btkStringArray list;
    btkString a("alpha");
    for (int i = 0; i < 70; ++i) // past the first capacity of 64: elements move
        list.Append(i % 2 ? a : btkString::FromInt(i));
    EXPECT_EQ(list.Count(), 70u);
    EXPECT_STREQ(list[1].Text(), "alpha");
    EXPECT_STREQ(list[68].Text(), "68");
    // The 35 odd indexes hold shares of a, and a itself makes 36; moving the elements on growth
    // must not change that.
    EXPECT_EQ(a.RefCount(), 36);
    {
        btkStringArray copy(list);
        // Copying the list copies its strings by sharing, which adds another 35 holders.
        EXPECT_EQ(a.RefCount(), 71);
        copy.RemoveAt(0, 10);
        // Elements 0 to 9 include five shares of a, so 71 falls to 66. The other 30 go when the
        // copy leaves its scope, which brings back 36.
        EXPECT_EQ(a.RefCount(), 66);
    }
    EXPECT_EQ(a.RefCount(), 36);
    list.DestroyAll();
    EXPECT_EQ(a.RefCount(), 1);
}
