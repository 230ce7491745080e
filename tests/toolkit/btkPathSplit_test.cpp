// The path component splitter: runs, leading and trailing separators, offsets into the path, and
// multibyte characters whose second byte is a separator.
#include "toolkit/btkPathSplit.h"

#include "text_locale.h"
#include "vbase/toolkit/btkStrBuf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string_view>& parts) {
    std::string s;
    for (std::string_view p : parts)
        (s += '|') += p;
    return s;
}

TEST(btkSplitPath, ComponentsBetweenSeparators) {
    struct Case {
        const char *path, *separators, *expected;
    };
    const Case cases[] = {
        {"", "/", ""},
        {"///", "/", ""},
        {"a", "/", "|a"},
        {"/a//b/", "/", "|a|b"},
        {"\\\\srv\\share\\", "\\", "|srv|share"},
        {"x:/a\\b", "/\\", "|x:|a|b"},
        {"x:/a\\b", "/", "|x:|a\\b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Joined(btkSplitPath(c.path, c.separators)), c.expected) << c.path;

    const char* path = "//ab/c";
    std::vector<std::string_view> parts = btkSplitPath(path, "/");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].data() - path, 2);
    EXPECT_EQ(parts[1].data() - path, 5);
}

TEST(btkSplitPath, SecondByteOfACharacterNeverSplits) {
    vbtest::JapaneseLocale japanese;
    const char* path = "a\\\x95\x5C\\b"; // the character 0x95 0x5C ends in a backslash byte
    EXPECT_EQ(Joined(btkSplitPath(path, "\\", btkMBStrFunc::Get())), "|a|\x95\x5C|b");
    EXPECT_EQ(Joined(btkSplitPath(path, "\\")), "|a|\x95|b");
}

} // namespace
