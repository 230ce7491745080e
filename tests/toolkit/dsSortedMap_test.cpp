// The keyed container templates: key order, the Add and operator[] rules, growth, and the refusing
// defaults of the map interface.
#include "vbase/toolkit/dsSortedMap.h"

#include "toolkit/dsSortedMap_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A map of pointer-width numbers in signed order.
class NumberMap : public dsSortedMap<uintptr_t, uintptr_t> {
public:
    using dsSortedMap::dsSortedMap;
    // The sign of the result carries the order: -1, 0 or 1, built from two comparisons. Equal keys
    // fail the first and make the second false, which gives 0. The casts put uintptr_t(-1) before
    // 0, where a plain unsigned comparison would put it last.
    int Compare(uintptr_t a, uintptr_t b) const override {
        return intptr_t(a) < intptr_t(b) ? -1 : intptr_t(a) > intptr_t(b);
    }
};

// A map type that answers only the two operations without a default body.
class LookupOnly : public dsDataMap<int, int> {
public:
    int* operator[](int) override { return &value_; }
    bool Contains(int) override { return true; }

private:
    int value_ = 0;
};

// Lists the keys in index order, which is the map's sort order. A null key becomes "(null)", since
// a std::string cannot be built from a null pointer.
std::vector<std::string> Keys(const dsTextSortedMap& m) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < m.Count(); ++i)
        out.push_back(m.EntryAt(i).key ? m.EntryAt(i).key : "(null)");
    return out;
}

} // namespace

TEST(dsSortedMap, TextKeysInUnsignedByteOrder) {
    dsTextSortedMap m;
    // The bytes from 0x80 up are what tell unsigned from signed comparison. As signed chars they
    // would be negative, so "a\x80" would sort before "ab" and "\xE9t\xE9" before "Z".
    const char* keys[] = {"\xE9t\xE9", "b", "Z", "ab", "a", nullptr, "\x7F", "a\x80"};
    for (const char* k : keys)
        EXPECT_TRUE(m.Add(k, 1));
    EXPECT_EQ(Keys(m),
              (std::vector<std::string>{"(null)", "Z", "a", "ab", "a\x80", "b", "\x7F", "\xE9t\xE9"}));
    EXPECT_FALSE(m.Add(nullptr, 2)); // two null keys are equal
    std::string copy = "ab";
    EXPECT_TRUE(m.Contains(copy.c_str())); // texts, not pointers, decide
    m.FreeStorage();
}

TEST(dsSortedMap, AddKeepsTheOldValueAndFindLeavesTheOutAlone) {
    dsTextSortedMap m;
    EXPECT_TRUE(m.Add("k", 1));
    EXPECT_FALSE(m.Add("k", 2)); // unlike btkMapAdd, no overwrite
    // Starts at a value that neither Add stored, so the 1 checked below must come from Find.
    uintptr_t v = 0;
    EXPECT_TRUE(m.Find("k", &v));
    EXPECT_EQ(v, 1u);
    *m["k"] = 5;
    EXPECT_EQ(*m["k"], 5u);
    v = 77;
    EXPECT_FALSE(m.Find("absent", &v));
    EXPECT_EQ(v, 77u);
    EXPECT_TRUE(m.Remove("k"));
    EXPECT_FALSE(m.Remove("k"));
    EXPECT_TRUE(m.IsEmpty());
}

TEST(dsSortedMap, CapacityGrowsInStepsAndNeverShrinks) {
    NumberMap m;
    EXPECT_EQ(m.Capacity(), 0u);
    for (uintptr_t i = 0; i < 33; ++i) {
        // 7 and 33 share no factor, so i * 7 % 33 gives each key from 0 to 32 once, out of order:
        // 0, 7, 14, 21, 28, 2 and so on. The first key brings 32 places, and the thirty-third
        // needs a second step to 64.
        m.Add(i * 7 % 33, i);
        if (i == 0) {
            EXPECT_EQ(m.Capacity(), 32u);
        }
    }
    EXPECT_EQ(m.Capacity(), 64u);
    for (uint32_t i = 0; i + 1 < m.Count(); ++i)
        EXPECT_LT(m.EntryAt(i).key, m.EntryAt(i + 1).key);
    for (uintptr_t i = 0; i < 33; ++i)
        EXPECT_TRUE(m.Remove(i));
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.Capacity(), 64u);
    // Pointer-width keys at the extremes keep their order (no overflowing difference).
    m.Add(uintptr_t(INTPTR_MAX), 1);
    m.Add(uintptr_t(-1), 2);
    // As signed numbers the three keys are the minimum, -1 and the maximum, so the key added last
    // must move to the front.
    m.Add(uintptr_t(INTPTR_MIN), 3);
    EXPECT_EQ(m.EntryAt(0).key, uintptr_t(INTPTR_MIN));
    EXPECT_EQ(m.EntryAt(2).key, uintptr_t(INTPTR_MAX));
    m.Clear();
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.Capacity(), 64u);

    // Built with a step of 8: the ninth key takes the capacity from 8 to 16, and removing all nine
    // gives the storage back, unlike the default map above, which stays at 64 when empty.
    NumberMap shrinking(true, 8);
    for (uintptr_t i = 0; i < 9; ++i)
        shrinking.Add(i, i);
    EXPECT_EQ(shrinking.Capacity(), 16u);
    for (uintptr_t i = 0; i < 9; ++i)
        shrinking.Remove(i);
    EXPECT_EQ(shrinking.Capacity(), 0u);
}

TEST(dsSortedMap, Iterators) {
    NumberMap m;
    m.Add(2, 20);
    m.Add(1, 10);
    dsIterator* it = m.NewValueIterator();
    std::vector<uintptr_t> values;
    for (it->Reset(); !it->AtEnd(); it->Next())
        values.push_back(*static_cast<uintptr_t*>(it->Current()));
    EXPECT_EQ(values, (std::vector<uintptr_t>{10, 20}));
    it->Reset();
    // The copy starts at the original's position, here the first entry, so one Next brings it to
    // the value 20. Both iterators belong to the caller and are deleted separately.
    dsIterator* copy = it->Copy();
    copy->Next();
    EXPECT_EQ(*static_cast<uintptr_t*>(copy->Current()), 20u);
    delete copy;
    delete it;
    dsIterator* entries = m.NewIterator();
    using Entry = dsMapEntry<uintptr_t, uintptr_t>;
    // A new iterator already stands on the first entry, so Current works without a Reset. This
    // kind yields whole entries, not just values.
    EXPECT_EQ(static_cast<Entry*>(entries->Current())->key, 1u);
    delete entries;
}

TEST(dsSortedMap, GlobalTextMapExistsWhileLoaded) {
    dsTextSortedMap* g = dsTextSortedMapGlobal();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Add("entry", 1));
    // The global map outlives this test, so the entry is taken out again.
    EXPECT_TRUE(g->Remove("entry"));
}

using dsSortedMapDeathTest = ::testing::Test;

TEST(dsSortedMapDeathTest, AbsentKeyAndRefusingDefaultsAreFatal) {
    // Reading an absent key through operator[] does not insert it as std::map would; the process
    // ends with exit code 1. The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            dsTextSortedMap m;
            m.Add("present", 1);
            *m["absent"] = 1;
        },
        ::testing::ExitedWithCode(1), "");
    LookupOnly l;
    EXPECT_TRUE(l.Contains(3));
    int v;
    EXPECT_EXIT(l.Add(1, 2), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(l.Remove(1), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(l.Find(1, &v), ::testing::ExitedWithCode(1), "");
}
