// The string-keyed map and the thread library's set of statics built on it.
#include "vbase/toolkit/dsStringMap.h"
#include "vbase/toolkit/thrlib.h"

#include "toolkit/thrMTSafeStatics.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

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
