// The object model's string: nil, the shared empty buffer, lazy views, copy on write, non-ASCII.
#include "cip_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <sstream>

namespace {

const char* const kNil = reinterpret_cast<const char*>(uintptr_t{1});

TEST(Xstring, NilStrings) {
    const xstring cases[] = {xstring(), xstring(static_cast<const char*>(nullptr)), xstring(kNil),
                             xstring(static_cast<const wchar_t*>(nullptr)), xstring(nullptr, kNil)};
    for (const xstring& s : cases) {
        EXPECT_TRUE(s.isNil());
        EXPECT_TRUE(s == nullptr);
        EXPECT_TRUE(s == kNil);
        EXPECT_FALSE(s == "");
        EXPECT_EQ(s.GetMBSize(), 0u);
        __xstring_c c = s.getxstring_c();
        EXPECT_EQ(c.buf, nullptr);
        EXPECT_EQ(xstrgetmb_c(c), kNil);
        xstrunlock_c(c);
    }
    std::ostringstream out;
    out << xstring();
    EXPECT_EQ(out.str(), "nil");
}

TEST(Xstring, AllEmptyStringsShareOneBuffer) {
    xstring narrow(""), wide(L""), both("", ""), assigned("x");
    assigned = "";
    __xstring_c a = narrow.getxstring_c(), b = wide.getxstring_c(), c = both.getxstring_c(),
                d = assigned.getxstring_c(), e = xstring::fromCString("");
    EXPECT_NE(a.buf, nullptr);
    for (const __xstring_c& s : {b, c, d, e})
        EXPECT_EQ(s.buf, a.buf);
    EXPECT_TRUE(narrow == "");
    EXPECT_TRUE(wide == "");
    EXPECT_STREQ(wide.CastToCString(), "");
    EXPECT_EQ(std::wcslen(narrow.CastToCWString()), 0u);
    for (const __xstring_c& s : {a, b, c, d, e})
        xstrunlock_c(s);
}

TEST(Xstring, EachViewIsMadeFromTheOtherOnFirstUse) {
    xstring w(L"hello");
    __xstring_c before = w.getxstring_c();
    EXPECT_EQ(before.mb, nullptr); // not made yet
    EXPECT_STREQ(xstrgetmb_c(before), "hello");
    EXPECT_TRUE(w == "hello");
    xstring copy(w); // the copy sees the view cached in the buffer
    __xstring_c after = copy.getxstring_c();
    EXPECT_STREQ(after.mb, "hello");
    xstrunlock_c(before);
    xstrunlock_c(after);

    xstring n("abc");
    EXPECT_EQ(std::wcscmp(n.CastToCWString(), L"abc"), 0);
    EXPECT_EQ(n.GetMBSize(), 4u);
    EXPECT_EQ(xstring(L"abc").GetMBSize(), 5u); // from the wide form: converted length plus 2
}

// The multibyte form follows the library's character locale, so these compare the two forms of
// one text with each other rather than with fixed bytes.
TEST(Xstring, NonAsciiAndInvalidTextNeverStops) {
    const wchar_t* const texts[] = {L"h\u00e9llo", L"gr\u00fc\u00df", L"\u65e5\u672c"};
    for (const wchar_t* t : texts) {
        xstring wide(t);
        std::ostringstream printed;
        printed << wide; // only the wide form exists: printed through a temporary conversion
        xstring viaMB(xstring(t).CastToCString());
        EXPECT_EQ(printed.str(), viaMB.CastToCString());
        EXPECT_EQ(xstring(t).GetMBSize(), std::strlen(viaMB.CastToCString()) + 2);
        EXPECT_TRUE(wide == viaMB.CastToCString());
    }
    xstring bad("x\xe9y\xff"); // no valid text in some code pages: converted, never a stop
    const wchar_t* w = bad.CastToCWString();
    ASSERT_GE(std::wcslen(w), 3u);
    EXPECT_EQ(w[0], L'x');
}

TEST(Xstring, WritesCopyASharedBuffer) {
    xstring a("abc");
    xstring b(a);
    b += "def";
    EXPECT_TRUE(a == "abc");
    EXPECT_TRUE(b == "abcdef");
    b += L"g";
    EXPECT_TRUE(b == "abcdefg");
    xstring c(b);
    c = "new";
    EXPECT_TRUE(b == "abcdefg");
    EXPECT_TRUE(c == "new");
    c += c.CastToCString(); // appending its own text
    EXPECT_TRUE(c == "newnew");
    xstring w(L"wide");
    w += w.CastToCWString() + 1; // its own wide text, from within
    EXPECT_TRUE(w == "wideide");
    const xstring& same = c;
    c = same; // self-assignment
    EXPECT_TRUE(c == "newnew");
    c = static_cast<const char*>(nullptr);
    EXPECT_TRUE(c.isNil());
    EXPECT_TRUE(c == nullptr);
}

TEST(Xstring, ConcatenationAndStreams) {
    EXPECT_TRUE(xstring(nullptr, "abc") == "abc");
    EXPECT_TRUE(xstring("ab", nullptr) == "ab");
    EXPECT_TRUE(xstring("ab", "cd") == "abcd");
    EXPECT_TRUE(xstring(static_cast<const char*>(nullptr), static_cast<const char*>(nullptr)).isNil());
    std::ostringstream text;
    text << "n=" << 42;
    xstring s;
    s = text;
    EXPECT_TRUE(s == "n=42");
    text << "!";
    EXPECT_EQ(text.str(), "n=42!"); // the stream was left as it was
}

} // namespace
