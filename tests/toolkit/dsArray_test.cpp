// Dynamic arrays, object arrays, iteration, binary search and the comparators.
#include "vbase/toolkit/btkStdMemAPI.h"
#include "vbase/toolkit/dsArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// Reads the element as one machine word, so the array must have been made with the size of
// intptr_t and i must be below Count().
intptr_t WordAt(const dsArrayBase& a, uint32_t i) {
    return *static_cast<const intptr_t*>(a.ElementAt(i));
}

// Appends the half-open range, so from 0 to 64 adds 64 words and leaves out 64 itself. A failed
// ASSERT returns only from this helper; the calling test goes on.
void AppendWords(dsArrayBase& a, intptr_t from, intptr_t to) {
    for (intptr_t v = from; v < to; ++v)
        ASSERT_TRUE(a.Append(&v));
}

std::vector<intptr_t> Words(const dsArrayBase& a) {
    std::vector<intptr_t> out;
    for (uint32_t i = 0; i < a.Count(); ++i)
        out.push_back(WordAt(a, i));
    return out;
}

// An element that knows its own address, so that a byte move instead of construct-then-destroy shows.
struct Counted {
    // live is the number of objects now in existence; the other two only rise, so equal totals at
    // the end mean that each construction was paired with one destruction.
    static int live;
    static int constructed;
    static int destroyed;
    const Counted* self;
    int value;
    // Every constructor stores the object's own address, never the source's. A byte copy would
    // carry the old address along, and the next copy or destruction would report it.
    explicit Counted(int v) : self(this), value(v) { ++live, ++constructed; }
    Counted(const Counted& o) : self(this), value(o.value) {
        EXPECT_EQ(o.self, &o) << "copied from a moved-as-bytes element";
        ++live, ++constructed;
    }
    ~Counted() {
        EXPECT_EQ(self, this) << "destroyed an element moved as bytes";
        --live, ++destroyed;
    }
};
int Counted::live = 0;
int Counted::constructed = 0;
int Counted::destroyed = 0;

// Supplies the hooks that construct and destroy elements; the base class decides when to call
// them. Elements are kept by value in the array's storage, so the element size must be exactly
// sizeof(Counted).
class CountedArray : public dsObjArray {
public:
    CountedArray() : dsObjArray(int(sizeof(Counted))) {}
    CountedArray(const CountedArray&) = default;
    CountedArray& operator=(const CountedArray&) = default;
    // The elements must go here and not in the base destructor: once this body has ended, a
    // virtual call no longer reaches this class's DestroyElement.
    ~CountedArray() override { DestroyAll(); }

    // The local object is only the source for Append. It dies on return, so one Add without growth
    // constructs two objects and destroys one, raising live by 1.
    bool Add(int v) {
        Counted c(v);
        return Append(&c);
    }
    const Counted& At(uint32_t i) const { return *static_cast<const Counted*>(ElementAt(i)); }
    std::vector<int> Values() const {
        std::vector<int> out;
        for (uint32_t i = 0; i < Count(); ++i)
            out.push_back(At(i).value);
        return out;
    }

protected:
    // d is raw storage, so the copy is made with placement new; an assignment would treat garbage
    // there as a living object.
    void ConstructElement(void* d, const void* s) const override {
        new (d) Counted(*static_cast<const Counted*>(s));
    }
    // Ends the object without releasing memory, because the storage belongs to the array.
    void DestroyElement(void* e) const override { static_cast<Counted*>(e)->~Counted(); }
};

class ObjArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Counted::live = Counted::constructed = Counted::destroyed = 0; }
    // The arrays are locals of the test body and are gone by now, so any live object was leaked,
    // and a negative count would mean a double destruction.
    void TearDown() override {
        EXPECT_EQ(Counted::live, 0);
        EXPECT_EQ(Counted::constructed, Counted::destroyed);
    }
};

} // namespace

TEST(dsArrayBase, CapacityGrowsByDoublingAndShrinksToPowersOf64) {
    dsArrayBase a(10, int(sizeof(intptr_t)));
    // The request for 10 elements is raised to 64, the smallest capacity seen here.
    EXPECT_EQ(a.Capacity(), 64u);
    AppendWords(a, 0, 64);
    EXPECT_EQ(a.Capacity(), 64u);
    AppendWords(a, 64, 65);
    EXPECT_EQ(a.Capacity(), 128u);
    // 64 elements fit the smaller size exactly, so the storage halves at once. The values 1 to 64
    // have moved down by one place.
    ASSERT_TRUE(a.RemoveAt(0, 1));
    EXPECT_EQ(a.Capacity(), 64u);
    EXPECT_EQ(a.Count(), 64u);
    EXPECT_EQ(WordAt(a, 0), 1);
    EXPECT_EQ(WordAt(a, 63), 64);

    dsArrayBase b(int(sizeof(intptr_t)));
    AppendWords(b, 0, 200);
    EXPECT_EQ(b.Capacity(), 256u);
    // The arguments are a position and a count: places 10 to 144 go, so the old element 145 lands
    // at 10. 65 elements are one too many for 64, which is why the capacity stops at 128.
    ASSERT_TRUE(b.RemoveAt(10, 135)); // 65 left
    EXPECT_EQ(b.Capacity(), 128u);
    EXPECT_EQ(WordAt(b, 9), 9);
    EXPECT_EQ(WordAt(b, 10), 145);
    EXPECT_EQ(WordAt(b, 64), 199);

    b.Clear();
    EXPECT_EQ(b.Count(), 0u);
    EXPECT_EQ(b.Capacity(), 64u);
}

TEST(dsArrayBase, InsertRemoveSetKeepOrder) {
    dsArrayBase a(int(sizeof(intptr_t)));
    AppendWords(a, 0, 5); // 0 1 2 3 4
    intptr_t two[] = {10, 11};
    ASSERT_TRUE(a.InsertAt(2, two, 2)); // 0 1 10 11 2 3 4
    // Inserting at Count() is allowed and appends; it puts a second 10 behind the 4.
    ASSERT_TRUE(a.InsertAt(a.Count(), two, 1));
    intptr_t v = 99;
    ASSERT_TRUE(a.SetAt(0, &v));
    // Takes out the 2 and the 3, which the first insertion had pushed to places 4 and 5.
    ASSERT_TRUE(a.RemoveAt(4, 2));
    EXPECT_EQ(Words(a), (std::vector<intptr_t>{99, 1, 10, 11, 4, 10}));
}

TEST(dsArrayBase, ImpossiblePositionsChangeNothing) {
    dsArrayBase a(int(sizeof(intptr_t)));
    AppendWords(a, 0, 3);
    intptr_t v = 7;
    // Position 3 would still be an append; 4 would leave a gap.
    EXPECT_FALSE(a.InsertAt(4, &v, 1));
    // Place 2 exists, but the two elements asked for would reach past the end. The range is
    // refused as a whole, not shortened.
    EXPECT_FALSE(a.RemoveAt(2, 2));
    EXPECT_FALSE(a.RemoveAt(UINT32_MAX, 2)); // index + n wraps in 32 bits
    EXPECT_FALSE(a.SetAt(3, &v));
    EXPECT_EQ(Words(a), (std::vector<intptr_t>{0, 1, 2}));
}

TEST(dsArrayBase, AppendOfOwnElementSurvivesGrowth) {
    dsArrayBase a(int(sizeof(intptr_t)));
    AppendWords(a, 100, 164);
    ASSERT_EQ(a.Capacity(), 64u);
    ASSERT_TRUE(a.Append(a.ElementAt(0))); // the storage moves while the source lies in it
    EXPECT_EQ(a.Capacity(), 128u);
    EXPECT_EQ(WordAt(a, 64), 100);
    // No growth this time, since 67 elements fit in 128; the danger is the shift. The source
    // covers places 63 and 64, holding 163 and 100, and opening the gap at the front moves both
    // before they are copied.
    ASSERT_TRUE(a.InsertAt(0, a.ElementAt(63), 2));
    EXPECT_EQ(WordAt(a, 0), 163);
    EXPECT_EQ(WordAt(a, 1), 100);
}

TEST(dsArrayBase, CopyAndAssignTakeUsedElements) {
    dsArrayBase a(int(sizeof(intptr_t)));
    AppendWords(a, 0, 100);
    dsArrayBase b(a);
    // Capacity follows the number of elements: 100 need 128.
    EXPECT_EQ(b.Capacity(), 128u);
    EXPECT_EQ(Words(b), Words(a));
    // Starts with another element size on purpose; assignment must take over the size along with
    // the elements, or the words would be cut in half.
    dsArrayBase c(4);
    c = a;
    const dsArrayBase& same = c;
    c = same; // assignment to itself keeps the elements
    EXPECT_EQ(c.ElementSize(), a.ElementSize());
    EXPECT_EQ(Words(c), Words(a));
}

TEST(dsArrayBase, BinarySearchPositions) {
    dsArrayBase empty(int(sizeof(intptr_t)));
    // An unlikely start value, so the check for 0 proves that index is written even when nothing
    // is found.
    uint32_t index = 77;
    intptr_t key = 5;
    EXPECT_FALSE(empty.BinarySearch(&key, dsCompareInt, &index));
    EXPECT_EQ(index, 0u);

    dsArrayBase a(int(sizeof(intptr_t)));
    for (intptr_t v : {10, 20, 30})
        a.Append(&v);
    // On a miss the index is where the key would have to be inserted to keep the order: 25 belongs
    // before 30, so 2, and 35 goes behind everything, so 3, which equals Count().
    struct Case {
        intptr_t key;
        bool found;
        uint32_t index;
    } cases[] = {{25, false, 2}, {35, false, 3}, {5, false, 0}, {20, true, 1},
                 {10, true, 0},  {30, true, 2},  {15, false, 1}};
    // dsCompareInt has a search of its own; any other compare function is called at every step.
    dsCompareFunc plain = [](const void* x, const void* y) {
        intptr_t d = *static_cast<const intptr_t*>(x) - *static_cast<const intptr_t*>(y);
        return d < 0 ? -1 : d > 0;
    };
    // Both searches must agree on every row, the empty array included.
    for (dsCompareFunc compare : {dsCompareInt, plain}) {
        EXPECT_FALSE(empty.BinarySearch(&key, compare, &index));
        EXPECT_EQ(index, 0u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(a.BinarySearch(&c.key, compare, &index), c.found);
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST(dsArrayIter, RemovingCurrentVisitsTheElementMovedIntoPlace) {
    dsArrayBase a(int(sizeof(intptr_t)));
    AppendWords(a, 1, 7); // 1..6
    std::vector<intptr_t> visited;
    dsArrayIter it(&a);
    // Before Reset there is no current entry, so the key is null.
    EXPECT_EQ(it.CurrentKey(), nullptr);
    // Removing 2 at place 1 slides 3 into that place, so the following Next must stay there
    // instead of stepping on; otherwise 3 would be skipped.
    for (it.Reset(); !it.AtEnd(); it.Next()) {
        intptr_t v = *static_cast<intptr_t*>(it.Current());
        visited.push_back(v);
        if (v % 2 == 0) it.RemoveCurrent(); // 6, the last, too
    }
    EXPECT_EQ(visited, (std::vector<intptr_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Words(a), (std::vector<intptr_t>{1, 3, 5}));
    EXPECT_EQ(it.Current(), nullptr);
    // An iterator without an array counts as finished, so a loop over it does not run.
    EXPECT_TRUE(dsArrayIter().AtEnd());
}

TEST(dsArrayIter, MapIterAnswersEntryAndValueAddresses) {
    // The iterator relies on this layout: the key comes first and the value follows one word
    // later.
    struct Entry {
        uintptr_t key, value;
    };
    dsArrayBase map(int(sizeof(Entry)));
    for (uintptr_t k = 1; k <= 3; ++k) {
        Entry e{k, k * 100};
        map.Append(&e);
    }
    btkMapIterBase holder(&map);
    uintptr_t sum = 0;
    for (holder->Reset(); !holder->AtEnd(); holder->Next()) {
        auto* e = static_cast<Entry*>(holder->CurrentKey());
        // CurrentKey gives the start of the entry and Current the address of its value, so both
        // point into the array and hold only until an entry is removed.
        EXPECT_EQ(holder->Current(), &e->value);
        sum += *static_cast<uintptr_t*>(holder->Current());
        if (e->key == 2) holder->RemoveCurrent();
    }
    // 100 + 200 + 300: the entry after the removed one was visited too.
    EXPECT_EQ(sum, 600u);
    EXPECT_EQ(map.Count(), 2u);
}

TEST(dsCompare, StringOrderIsUnsignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"ab", "abc", -1}, {"abc", "ab", 1},   {"abc", "abc", 0}, {"", "a", -1},         {"\x80", "z", 1},
        {"z", "\xff", -1}, {"a\xe9", "az", 1}, {nullptr, "", -1}, {nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
        // Array elements are char pointers, so the compare function receives their addresses, not
        // the strings. A null string sorts before an empty one, and 0x80 sorts after z, which
        // fails if bytes are compared as signed char.
        EXPECT_EQ(dsCompareString(&c.a, &c.b), c.expected);
    }
}

TEST(dsCompare, IntIsThreeWayOnTheFullWord) {
    // The values break shortcuts: a subtraction overflows for INTPTR_MIN against 1, and cutting 1
    // << 40 to 32 bits leaves 0, which would sort below 1.
    struct Case {
        intptr_t a, b;
        int expected;
    } cases[] = {
        {INTPTR_MAX, -1, 1}, {INTPTR_MIN, 1, -1},       {INTPTR_MIN, INTPTR_MAX, -1},  {0x7fffffff, -1, 1},
        {INT32_MIN, 1, -1},  {intptr_t(1) << 40, 1, 1}, {-(intptr_t(1) << 40), 0, -1}, {42, 42, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(dsCompareInt(&c.a, &c.b), c.expected);
        // Swapping the arguments must turn the sign exactly; a search or sort depends on that
        // consistency.
        EXPECT_EQ(dsCompareInt(&c.b, &c.a), -c.expected);
    }
}

TEST_F(ObjArrayTest, EveryMoveConstructsAndDestroys) {
    CountedArray a;
    for (int i = 0; i < 130; ++i)
        ASSERT_TRUE(a.Add(i)); // grows twice
    EXPECT_EQ(Counted::live, 130);
    EXPECT_EQ(a.Capacity(), 256u);
    // Lives outside the array and accounts for the + 1 in the count below.
    Counted mid(-1);
    ASSERT_TRUE(a.InsertAt(1, &mid, 1));
    // 131 elements lose places 2 to 101, the values 1 to 100. What remains is 0, the inserted -1
    // and 101 to 129, which makes 31.
    ASSERT_TRUE(a.RemoveAt(2, 100)); // 31 left: shrinks by moving every element
    EXPECT_EQ(a.Capacity(), 64u);
    EXPECT_EQ(Counted::live, 31 + 1);
    Counted nine(9);
    ASSERT_TRUE(a.SetAt(0, &nine));
    // Source and target are the same element, so destroying the old value before copying would
    // read a dead object.
    ASSERT_TRUE(a.SetAt(0, a.ElementAt(0)));
    std::vector<int> expected = {9, -1};
    for (int i = 101; i < 130; ++i)
        expected.push_back(i);
    EXPECT_EQ(a.Values(), expected);
}

TEST_F(ObjArrayTest, CopyAssignClearAndDestroyAll) {
    {
        CountedArray a;
        for (int i = 0; i < 70; ++i)
            a.Add(i);
        CountedArray b(a);
        EXPECT_EQ(b.Values(), a.Values());
        EXPECT_EQ(b.Capacity(), 128u);
        EXPECT_EQ(Counted::live, 140);

        CountedArray c;
        c.Add(5);
        // The 5 that c held must be destroyed in the assignment; otherwise live would be 211
        // instead of three times 70.
        c = a;
        EXPECT_EQ(c.Values(), a.Values());
        EXPECT_EQ(Counted::live, 210);

        b.DestroyAll();
        EXPECT_EQ(b.Count(), 0u); // so that a later clear or destruction cannot destroy them again
        // Works on an array that is already empty, and must not destroy anything a second time.
        b.Clear();
        c.Clear();
        // Only the 70 elements of a are left, as b and c have given up theirs.
        EXPECT_EQ(Counted::live, 70);
        EXPECT_EQ(c.Capacity(), 64u);
    }
    // The arrays' destruction destroyed what they still held.
}

TEST_F(ObjArrayTest, AppendOfOwnElementSurvivesGrowth) {
    CountedArray a;
    for (int i = 0; i < 64; ++i)
        a.Add(i);
    // The 65th element forces new storage while the source lies in the old one. The copy must be
    // made before the old elements are destroyed.
    ASSERT_TRUE(a.Append(a.ElementAt(5)));
    EXPECT_EQ(a.At(64).value, 5);
    EXPECT_EQ(Counted::live, 65);
}

namespace {

void* FailingAlloc(size_t) {
    return nullptr;
}
// Answers null without touching the old block, as a failing realloc does, so the array's present
// elements stay valid.
void* FailingRealloc(void*, size_t) {
    return nullptr;
}

} // namespace

using dsArrayDeathTest = ::testing::Test;

TEST(dsArrayDeathTest, OutOfMemoryStopsWithReport) {
    // The report goes to standard output; the child sends it to standard error for the check.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            btkDefaultMemAPI.alloc = FailingAlloc;
            dsArrayBase a(8);
        },
        ::testing::ExitedWithCode(1), "dsArrayBase::dsArrayBase:  out of memory");
    // The first 64 words fit the initial storage; the 65th needs the failing realloc. The swapped
    // function pointer exists only in the child, so the other tests keep the real one.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            dsArrayBase a(int(sizeof(intptr_t)));
            AppendWords(a, 0, 64);
            btkDefaultMemAPI.realloc = FailingRealloc;
            AppendWords(a, 64, 65);
        },
        ::testing::ExitedWithCode(1), "dsArrayBase::Grow:  out of memory");
    // An array of objects grows through alloc, not realloc, because its elements must be
    // constructed in new storage; hence the other function is made to fail here.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            CountedArray a;
            for (int i = 0; i < 64; ++i)
                a.Add(i);
            btkDefaultMemAPI.alloc = FailingAlloc;
            a.Add(64);
        },
        ::testing::ExitedWithCode(1), "dsObjArray::Grow:  out of memory");
}

TEST(dsArrayBase, SoftArrayAnswersFalseWhenOutOfMemory) {
    // std::nothrow selects the mode that reports lack of memory to the caller instead of ending
    // the process.
    dsArrayBase a(int(sizeof(intptr_t)), std::nothrow);
    ASSERT_TRUE(a.HasStorage());
    AppendWords(a, 0, 64);
    // This test runs in the main process, so the real function must be kept and put back before
    // the array is destroyed and other tests run.
    auto saved = btkDefaultMemAPI.realloc;
    btkDefaultMemAPI.realloc = FailingRealloc;
    intptr_t v = 64;
    EXPECT_FALSE(a.Append(&v));
    btkDefaultMemAPI.realloc = saved;
    // A failed append changes nothing: the count stays at 64 and the old elements can still be
    // read.
    EXPECT_EQ(a.Count(), 64u);
    EXPECT_EQ(WordAt(a, 63), 63);
}
