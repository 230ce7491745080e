// The flat btkMap interface: result codes, order, free callback and allocation failure.
#include "vbase/toolkit/btkMap.h"
#include "vbase/toolkit/btkStdMemAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <vector>

namespace {

// Swaps the allocator's slots for the test's lifetime.
class MemAPIGuard {
public:
    // The table is copied whole, so a test may overwrite any slots and the destructor puts them
    // all back, even when a failed ASSERT leaves the test early.
    MemAPIGuard() : saved_(btkDefaultMemAPI) {}
    ~MemAPIGuard() { btkDefaultMemAPI = saved_; }

private:
    btkStdMemAPI saved_;
};

int g_allocsBeforeFailure = 0;
void* CountdownAlloc(size_t n) {
    // The old count is compared: set to 1, the first call sees 1 > 0 and gets memory, the second
    // sees 0 > 0 and fails. The count then runs on below zero, so later calls keep failing until a
    // test sets it again.
    return g_allocsBeforeFailure-- > 0 ? std::malloc(n) : nullptr;
}
// The old block is left alone, as a failing C realloc leaves it, so the map can go on using its
// storage.
void* FailingRealloc(void*, size_t) {
    return nullptr;
}

struct FreeCall {
    uintptr_t key, value;
    bool adjacent; // the value lies right after the key: both are the stored entry's
};
// Global because the callback is handed only the two pointers and no context; SetUp empties it
// between tests.
std::vector<FreeCall> g_freeCalls;
// The arguments point at the stored words, not at what the words may refer to. They are copied out
// during the call, so the record does not depend on storage that goes away afterwards.
void RecordFree(void* key, void* value) {
    g_freeCalls.push_back({*static_cast<uintptr_t*>(key), *static_cast<uintptr_t*>(value),
                           static_cast<char*>(value) == static_cast<char*>(key) + sizeof(uintptr_t)});
}

class btkMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_freeCalls.clear();
        ASSERT_EQ(btkMapCreate(dsCompareInt, RecordFree, &map_), 0);
    }
    // A test may destroy the map itself. Destroy nulls the handle, and a second call on it would
    // answer 17, so only a map still present is destroyed here.
    void TearDown() override {
        if (map_) {
            EXPECT_EQ(btkMapDestroy(&map_), 0);
        }
    }
    std::vector<uintptr_t> Keys() {
        int n = 0;
        btkMapGetSize(map_, &n);
        std::vector<uintptr_t> keys;
        for (int i = 0; i < n; ++i) {
            uintptr_t k = 0;
            // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns
            // void.
            EXPECT_EQ(btkMapGetKeyByIndex(map_, i, &k), 0);
            keys.push_back(k);
        }
        return keys;
    }
    btkMap* map_ = nullptr;
};

} // namespace

TEST_F(btkMapTest, ResultCodesInCheckOrder) {
    ASSERT_EQ(btkMapAdd(map_, 7, 70), 0);
    btkMap* none = nullptr;
    btkMap* m = map_;
    uintptr_t word;
    int n;
    struct Case {
        const char* what;
        // The call is wrapped so that it runs in the loop below, not while the table is built.
        // None of the cases changes the map, so each sees the same single entry, 7 to 70, whose
        // only valid index is 0.
        std::function<int()> call;
        int expected;
    } cases[] = {
        // 17: a null map comes first, even with a null out pointer or a bad index.
        {"Destroy null address", [&] { return btkMapDestroy(nullptr); }, 17},
        {"Destroy null handle", [&] { return btkMapDestroy(&none); }, 17},
        {"Add", [&] { return btkMapAdd(none, 1, 1); }, 17},
        {"Remove", [&] { return btkMapRemove(none, 1); }, 17},
        {"ContainsKey", [&] { return btkMapContainsKey(none, 1); }, 17},
        {"Find", [&] { return btkMapFind(none, 1, nullptr); }, 17},
        {"GetSize", [&] { return btkMapGetSize(none, nullptr); }, 17},
        {"GetIndexByKey", [&] { return btkMapGetIndexByKey(none, 1, nullptr); }, 17},
        {"GetKeyByIndex", [&] { return btkMapGetKeyByIndex(none, -1, nullptr); }, 17},
        {"GetValueByIndex", [&] { return btkMapGetValueByIndex(none, -1, nullptr); }, 17},
        {"ClearAll", [&] { return btkMapClearAll(none); }, 17},
        // 18: a null out pointer before the index range.
        {"Create null out", [&] { return btkMapCreate(dsCompareInt, nullptr, nullptr); }, 18},
        {"Find null out", [&] { return btkMapFind(m, 7, nullptr); }, 18},
        {"GetSize null out", [&] { return btkMapGetSize(m, nullptr); }, 18},
        {"GetIndexByKey null out", [&] { return btkMapGetIndexByKey(m, 7, nullptr); }, 18},
        {"GetKeyByIndex null out", [&] { return btkMapGetKeyByIndex(m, 5, nullptr); }, 18},
        {"GetValueByIndex null out", [&] { return btkMapGetValueByIndex(m, -1, nullptr); }, 18},
        // 15: the index range.
        {"GetKeyByIndex -1", [&] { return btkMapGetKeyByIndex(m, -1, &word); }, 15},
        {"GetKeyByIndex count", [&] { return btkMapGetKeyByIndex(m, 1, &word); }, 15},
        {"GetValueByIndex INT_MIN", [&] { return btkMapGetValueByIndex(m, INT_MIN, &word); }, 15},
        {"GetValueByIndex count", [&] { return btkMapGetValueByIndex(m, 1, &word); }, 15},
        // 4: absent keys.
        {"Remove absent", [&] { return btkMapRemove(m, 8); }, 4},
        {"ContainsKey absent", [&] { return btkMapContainsKey(m, 8); }, 4},
        {"Find absent", [&] { return btkMapFind(m, 8, &word); }, 4},
        // 0.
        {"ContainsKey", [&] { return btkMapContainsKey(m, 7); }, 0},
        {"Find", [&] { return btkMapFind(m, 7, &word); }, 0},
        {"GetSize", [&] { return btkMapGetSize(m, &n); }, 0},
        {"GetIndexByKey absent", [&] { return btkMapGetIndexByKey(m, 8, &n); }, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;

    // Starts at a value that is neither answer, so -1 must have been written by the call. An
    // absent key is no error here: the code is 0 and the index tells, whereas Find answers 4.
    int index = 5;
    EXPECT_EQ(btkMapGetIndexByKey(map_, 8, &index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(btkMapGetIndexByKey(map_, 7, &index), 0);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(btkMapFind(map_, 7, &word), 0);
    EXPECT_EQ(word, 70u);
    EXPECT_TRUE(g_freeCalls.empty());
}

TEST_F(btkMapTest, EntriesStayInKeyOrder) {
    // The key 10 comes twice and the second add replaces the first, so six adds leave five
    // entries. Index 4 is then key 50 with value 51.
    for (uintptr_t k : {50, 10, 40, 20, 30, 10})
        ASSERT_EQ(btkMapAdd(map_, k, k + 1), 0);
    EXPECT_EQ(Keys(), (std::vector<uintptr_t>{10, 20, 30, 40, 50}));
    uintptr_t v = 0;
    EXPECT_EQ(btkMapGetValueByIndex(map_, 4, &v), 0);
    EXPECT_EQ(v, 51u);
    int index = -1;
    EXPECT_EQ(btkMapGetIndexByKey(map_, 30, &index), 0);
    EXPECT_EQ(index, 2);
}

TEST_F(btkMapTest, ExtremeKeysKeepSignedWordOrder) {
    // With 64-bit words several of these share their low 32 bits: INT32_MIN with 0x80000000,
    // INTPTR_MAX with -1, INTPTR_MIN with 0. A compare that cut words to 32 bits would merge them,
    // and one that subtracted could overflow.
    const intptr_t keys[] = {0x7fffffff, -1, INTPTR_MAX, 0, INT32_MIN, INTPTR_MIN, 1, intptr_t(0x80000000)};
    for (intptr_t k : keys)
        ASSERT_EQ(btkMapAdd(map_, uintptr_t(k), uintptr_t(k) ^ 1), 0);
    std::vector<uintptr_t> expected;
    for (intptr_t k : {INTPTR_MIN, intptr_t(INT32_MIN), intptr_t(-1), intptr_t(0), intptr_t(1),
                       intptr_t(0x7fffffff), intptr_t(0x80000000), INTPTR_MAX})
        expected.push_back(uintptr_t(k));
    EXPECT_EQ(Keys(), expected);
    for (intptr_t k : keys) {
        uintptr_t v = 0;
        EXPECT_EQ(btkMapFind(map_, uintptr_t(k), &v), 0) << k;
        // Flipping the lowest bit makes each value differ from its key (0 holds 1, 1 holds 0), so
        // a look-up that handed back the key would be noticed.
        EXPECT_EQ(v, uintptr_t(k) ^ 1);
    }
}

TEST_F(btkMapTest, FreeCallbackOnRemoveAndClearNotOnReplace) {
    ASSERT_EQ(btkMapAdd(map_, 1, 100), 0);
    ASSERT_EQ(btkMapAdd(map_, 1, 200), 0); // replaces key and value
    EXPECT_TRUE(g_freeCalls.empty());
    ASSERT_EQ(btkMapRemove(map_, 1), 0);
    ASSERT_EQ(g_freeCalls.size(), 1u);
    EXPECT_EQ(g_freeCalls[0].key, 1u);
    // The callback gets the value stored last. The replaced 100 was dropped without a call, so a
    // caller whose values own something must look after the old one before adding over it.
    EXPECT_EQ(g_freeCalls[0].value, 200u);
    EXPECT_TRUE(g_freeCalls[0].adjacent);

    g_freeCalls.clear();
    for (uintptr_t k = 1; k <= 100; ++k)
        btkMapAdd(map_, k, k * 10);
    ASSERT_EQ(btkMapClearAll(map_), 0);
    ASSERT_EQ(g_freeCalls.size(), 100u);
    // Clearing goes through the entries in key order, so record k - 1 belongs to key k: record 0
    // is key 1 with value 10.
    for (uintptr_t k = 1; k <= 100; ++k) {
        EXPECT_EQ(g_freeCalls[k - 1].key, k);
        EXPECT_EQ(g_freeCalls[k - 1].value, k * 10);
        EXPECT_TRUE(g_freeCalls[k - 1].adjacent);
    }
    int n = -1;
    EXPECT_EQ(btkMapGetSize(map_, &n), 0);
    EXPECT_EQ(n, 0);

    g_freeCalls.clear();
    // A cleared map can be filled again; this entry is still in it when Destroy runs, which must
    // hand it to the callback as well.
    btkMapAdd(map_, 3, 30);
    ASSERT_EQ(btkMapDestroy(&map_), 0);
    EXPECT_EQ(map_, nullptr);
    ASSERT_EQ(g_freeCalls.size(), 1u);
    EXPECT_EQ(g_freeCalls[0].value, 30u);
}

TEST(btkMap, OutOfMemoryAnswers75) {
    MemAPIGuard guard;
    btkDefaultMemAPI.alloc = CountdownAlloc;
    for (int allocs : {0, 1}) { // the map itself, then its storage
        g_allocsBeforeFailure = allocs;
        btkMap* map = nullptr;
        EXPECT_EQ(btkMapCreate(dsCompareInt, nullptr, &map), 75) << allocs;
        EXPECT_EQ(map, nullptr);
    }

    // Creating takes exactly two allocations, so from here on the alloc slot has nothing left to
    // give.
    g_allocsBeforeFailure = 2;
    btkMap* map = nullptr;
    ASSERT_EQ(btkMapCreate(dsCompareInt, nullptr, &map), 0);
    for (uintptr_t k = 0; k < 64; ++k)
        ASSERT_EQ(btkMapAdd(map, k, k), 0);
    // Swapped in only now: with 64 entries the storage is full, so key 64, the 65th entry, has to
    // grow it and meets the failure.
    btkDefaultMemAPI.realloc = FailingRealloc;
    EXPECT_EQ(btkMapAdd(map, 64, 64), 75); // growth fails: the map stays as it was
    EXPECT_EQ(btkMapAdd(map, 5, 55), 0);   // replacing needs no memory
    int n = 0;
    btkMapGetSize(map, &n);
    EXPECT_EQ(n, 64);
    uintptr_t v = 0;
    EXPECT_EQ(btkMapFind(map, 63, &v), 0);
    EXPECT_EQ(v, 63u);
    // This succeeds while alloc and realloc both still fail, so destroying needs no new memory.
    EXPECT_EQ(btkMapDestroy(&map), 0);
}

TEST(btkMap, NullCompareOrdersSignedWords) {
    btkMap* map = nullptr;
    ASSERT_EQ(btkMapCreate(nullptr, nullptr, &map), 0);
    btkMapAdd(map, 5, 0);
    // As an unsigned word -5 is huge and would sort behind 5; finding it at index 0 shows the
    // signed order.
    btkMapAdd(map, uintptr_t(-5), 0);
    uintptr_t first = 0;
    EXPECT_EQ(btkMapGetKeyByIndex(map, 0, &first), 0);
    EXPECT_EQ(first, uintptr_t(-5));
    btkMapDestroy(&map);
}

TEST(btkMap, GrowsAndShrinksWithItsEntries) {
    btkMap* map = nullptr;
    ASSERT_EQ(btkMapCreate(dsCompareInt, nullptr, &map), 0);
    // Keys 0 to 64 are 65 entries, one more than 64 slots hold, so the capacity doubles to 128.
    // Removing one leaves 64, which fit again, and the storage shrinks at once.
    for (uintptr_t k = 0; k < 65; ++k)
        btkMapAdd(map, k, k);
    EXPECT_EQ(map->Capacity(), 128u);
    btkMapRemove(map, 0);
    EXPECT_EQ(map->Capacity(), 64u);
    btkMapDestroy(&map);
}

/// A caller's order: unsigned words, descending.
int CompareDescending(const void* key, const void* entry) {
    uintptr_t a = *static_cast<const uintptr_t*>(key);
    uintptr_t b = *static_cast<const uintptr_t*>(entry);
    // Each comparison gives 0 or 1, so nothing can overflow: 3 against 9 gives 1 - 0 = 1 and sorts
    // behind, 9 against 3 gives -1, equal words give 0.
    return (a < b) - (a > b);
}

// Insertions, removals and look-ups of present and absent keys agree with std::map in the map's
// own order, with the built-in signed order and with a caller's compare function, through sizes
// from empty to a few hundred entries.
TEST(btkMap, RandomOperationsMatchStdMap) {
    struct Case {
        btkMapCompareFunc compare;
        // Must describe the same order as the compare function beside it, since positions in the
        // model are checked against the map's indexes.
        std::function<bool(uintptr_t, uintptr_t)> before;
    } cases[] = {
        {dsCompareInt, [](uintptr_t a, uintptr_t b) { return intptr_t(a) < intptr_t(b); }},
        {CompareDescending, [](uintptr_t a, uintptr_t b) { return a > b; }},
    };
    const intptr_t extremes[] = {INTPTR_MIN, INTPTR_MIN + 1, -1, 0, INTPTR_MAX, 0x7fffffff, INT32_MIN};
    for (const Case& c : cases) {
        btkMap* map = nullptr;
        ASSERT_EQ(btkMapCreate(c.compare, nullptr, &map), 0);
        std::map<uintptr_t, uintptr_t, std::function<bool(uintptr_t, uintptr_t)>> model(c.before);
        // The fixed seed gives both orders the same steps on each run, so a failure can be
        // repeated.
        std::mt19937 rng(7);
        for (int step = 0; step < 20000; ++step) {
            // About one key in eight is an extreme one; the rest lie from -300 to 299. The small
            // range makes keys recur, so replacements and successful removals are frequent.
            uintptr_t key =
                rng() % 8 == 0 ? uintptr_t(extremes[rng() % 7]) : uintptr_t(intptr_t(rng() % 600) - 300);
            if (rng() % 3) {
                ASSERT_EQ(btkMapAdd(map, key, uintptr_t(step)), 0);
                model[key] = uintptr_t(step);
            } else {
                // erase returns the number of entries removed, so a present key expects 0 and an
                // absent one 4, and the model is updated in the same statement.
                ASSERT_EQ(btkMapRemove(map, key), model.erase(key) ? 0 : 4);
            }
            // Half the probes repeat the key just used. The others reach from -350 to 349, and
            // those beyond the inserted range are sure to be absent.
            uintptr_t probe = rng() % 2 ? key : uintptr_t(intptr_t(rng() % 700) - 350);
            auto it = model.find(probe);
            uintptr_t v = 0;
            int index = -2;
            ASSERT_EQ(btkMapFind(map, probe, &v), it == model.end() ? 4 : 0) << probe;
            ASSERT_EQ(btkMapContainsKey(map, probe), it == model.end() ? 4 : 0) << probe;
            ASSERT_EQ(btkMapGetIndexByKey(map, probe, &index), 0);
            // The number of model entries before the found one is its index in a sorted map.
            ASSERT_EQ(index, it == model.end() ? -1 : int(std::distance(model.begin(), it))) << probe;
            if (it != model.end()) ASSERT_EQ(v, it->second);
        }
        int n = 0;
        btkMapGetSize(map, &n);
        ASSERT_EQ(size_t(n), model.size());
        int i = 0;
        for (const auto& [key, value] : model) {
            uintptr_t k = 0, v = 0;
            ASSERT_EQ(btkMapGetKeyByIndex(map, i, &k), 0);
            // The index moves on only here, after the key has been read with the same value; the
            // macro evaluates its arguments once.
            ASSERT_EQ(btkMapGetValueByIndex(map, i++, &v), 0);
            EXPECT_EQ(k, key);
            EXPECT_EQ(v, value);
        }
        btkMapDestroy(&map);
    }
}
