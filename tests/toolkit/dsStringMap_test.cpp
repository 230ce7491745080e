// The string-keyed map and the thread library's set of statics built on it.
#include "vbase/toolkit/dsStringMap.h"
#include "vbase/toolkit/thrlib.h"

#include "toolkit/thrMTSafeStatics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

TEST(dsStringMap, SetLookupAndOrder) {
    dsStringMap map;
    EXPECT_EQ(map.Capacity(), 64u);
    const char* keys[] = {"beta", "\xc3\xa9t\xc3\xa9", "alpha", "alphabet", "Zeta"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_TRUE(map.Set(keys[i], i + 1));
    const char* order[] = {"Zeta", "alpha", "alphabet", "beta", "\xc3\xa9t\xc3\xa9"};
    ASSERT_EQ(map.Count(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_STREQ(map.EntryAt(i).key, order[i]);
    EXPECT_EQ(map.Lookup("alpha"), 3u);
    EXPECT_EQ(map.Lookup("alph"), 0u);
    EXPECT_FALSE(map.Contains("gamma"));

    // An entry of the same text takes the new key pointer and value; the map owns neither text.
    std::string other = "beta";
    EXPECT_FALSE(map.Set(other.c_str(), 42));
    EXPECT_EQ(map.Count(), 5u);
    EXPECT_EQ(map.Lookup("beta"), 42u);
    EXPECT_EQ(map.EntryAt(3).key, other.c_str());

    const char* gone = "alpha";
    EXPECT_TRUE(map.Remove(&gone));
    EXPECT_FALSE(map.Contains("alpha"));

    dsStringMap copy(map);
    EXPECT_EQ(copy.Count(), 4u);
    EXPECT_EQ(copy.Lookup("Zeta"), 5u);
}

// Set, Lookup and Contains agree with std::map in byte order (bytes above 0x7F after ASCII, a null
// text before every text) through sizes from one entry to a few hundred.
TEST(dsStringMap, RandomOperationsMatchStdMap) {
    auto before = [](const char* a, const char* b) {
        if (!a || !b) return !a && b;
        return std::strcmp(a, b) < 0;
    };
    // Short texts over three letters share prefixes of every length, the empty text included.
    std::mt19937 rng(3);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        std::string t = i % 4 ? "" : "ciplib::X";
        for (size_t n = rng() % 7; n > 0; --n)
            t += "ab\xe9"[rng() % 3];
        texts.push_back(t);
    }
    dsStringMap map;
    std::map<const char*, uintptr_t, decltype(before)> model(before);
    auto pick = [&]() -> const char* {
        return rng() % 50 == 0 ? nullptr : texts[rng() % texts.size()].c_str();
    };
    for (uintptr_t step = 1; step < 3000; ++step) {
        const char* key = pick();
        auto it = model.find(key);
        EXPECT_EQ(map.Set(key, step), it == model.end());
        model[key] = step;
        const char* probe = rng() % 2 ? pick() : "ciplib::Y";
        it = model.find(probe);
        ASSERT_EQ(map.Contains(probe), it != model.end()) << (probe ? probe : "(null)");
        ASSERT_EQ(map.Lookup(probe), it == model.end() ? 0 : it->second);
    }
    ASSERT_EQ(map.Count(), model.size());
    uint32_t i = 0;
    for (const auto& [key, value] : model) {
        EXPECT_TRUE(key ? map.EntryAt(i).key && std::strcmp(map.EntryAt(i).key, key) == 0
                        : !map.EntryAt(i).key);
        EXPECT_EQ(map.EntryAt(i++).value, value);
    }
}

TEST(thrMTSafeStaticsSet, EmptyAfterLoad) {
    dsStringMap* set = thrMTSafeStaticsSet_Get();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->Count(), 0u);
    EXPECT_EQ(thrMTSafeStaticsSet_Contains("g_language"), 0);
    EXPECT_EQ(thrMTSafeStaticsSet_Contains(""), 0);
}

TEST(thrMTSafeStaticsSet, ExitCheckWarnsForEveryEntryAndEmpties) {
    dsStringMap set;
    set.Set("s_b", 2);
    set.Set("s_a", uintptr_t(-1));
    ::testing::internal::CaptureStdout();
    thrMTSafeStaticsSet_ExitCheck(set);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable s_a is still in the "
              "lock set, count=-1\n"
              "thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable s_b is still in the "
              "lock set, count=2\n");
    EXPECT_EQ(set.Count(), 0u);
}

using thrMTSafeStaticsSetDeathTest = ::testing::Test;

TEST(thrMTSafeStaticsSetDeathTest, UnloadChecksTheSet) {
    // The warning goes to standard output; the child sends it to standard error for the check.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            thrMTSafeStaticsSet_Get()->Set("s_left", 3);
            EXPECT_EQ(thrMTSafeStaticsSet_Contains("s_left"), 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "static variable s_left is still in the lock set, count=3\n");
}
