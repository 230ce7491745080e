// Extensible arrays: allocation, growth, limits, insert and remove, the checked insert, segmented
// arrays, the raw routines and the quicksort.
#include "vbase/toolkit/xar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Makes descriptor 1 a copy of descriptor 2, because a death test matches only what the child
// writes to stderr. The flush comes first so that text already buffered goes to the old stdout and
// stays out of the match.
void reportsToStderr() {
    std::fflush(stdout);
    ::dup2(2, 1);
}

/// Bytes of room for elements: the block's payload less the 8-byte header.
size_t capacityOf(const void* a) {
    // The memory manager knows the block by its start, 8 bytes before the array pointer. The
    // pointer must therefore be a live array, never null.
    return memmgr_getsize(static_cast<const char*>(a) - 8) - 8;
}

// Takes the address of the array variable, as the xar routines do. Outputs that are not wanted are
// passed as null.
int incrementOf(void* var) {
    int increment = 0;
    xar_params(var, nullptr, &increment, nullptr, nullptr);
    return increment;
}

// `from` is a byte offset, not an element index. The scan runs on to the end of the capacity, so
// it also covers room that no element uses yet.
bool zeroFrom(const void* a, size_t from) {
    const auto* b = static_cast<const unsigned char*>(a);
    for (size_t i = from; i < capacityOf(a); ++i)
        if (b[i] != 0) return false;
    return true;
}

TEST(Xar, AllocationEdgeCases) {
    // No elements but a non-zero increment still gives a real array: it has room, a count of 0 and
    // no last element.
    int* a = static_cast<int*>(xar_alloc(0, 4, 10));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(xar_count(&a), 0);
    EXPECT_GE(capacityOf(a), 4u);
    EXPECT_EQ(xar_last(&a), nullptr);
    xar_free(&a);
    EXPECT_EQ(a, nullptr);
    // The first free set the variable to null, and freeing a null variable does nothing.
    xar_free(&a);

    // With neither elements nor an increment there is nothing to allocate, and the result is null.
    // Asking for elements with an increment of 0 is fatal instead, as the misuse table shows.
    EXPECT_EQ(xar_alloc(0, 4, 0), nullptr);
    int* five = static_cast<int*>(xar_alloc(5, 4, 1));
    EXPECT_EQ(xar_count(&five), 5);
    EXPECT_EQ(xar_last(&five), five + 4);
    EXPECT_TRUE(zeroFrom(five, 0));
    int size = 0, increment = 0, count = 0, max = 0;
    xar_params(&five, &size, &increment, &count, &max);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(increment, 1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(max, 2047984 / 4);
    xar_free(&five);

    void* none = nullptr;
    EXPECT_EQ(xar_count(&none), 0);
    EXPECT_EQ(xar_count_or_invalid(&none), 0);
    EXPECT_EQ(xar_last(&none), nullptr);
    // A null variable counts as an empty array as long as nothing is added. Extending it by one
    // element is fatal, because the element size is not known.
    EXPECT_EQ(xar_append(&none, 0, nullptr), nullptr);
    xar_resize(&none, 0);
    // The byte limit divided by the element size, rounded down: 682,661 elements of 3 bytes take
    // 2,047,983 of the 2,047,984 bytes.
    EXPECT_EQ(xar_max_count(3), 682661);

    uint64_t plain[4] = {0, 0, 0, 0};
    // Points at the second word so that the 8 bytes read as a header lie inside the array. This
    // query answers -1 for them, where xar_count would stop the program.
    void* notXar = &plain[1];
    EXPECT_EQ(xar_count_or_invalid(&notXar), -1);
}

TEST(Xar, SmallIncrementGrowsByItsStepAndRises) {
    int* a = static_cast<int*>(xar_alloc(0, 4, 8));
    size_t cap = capacityOf(a);
    std::vector<size_t> added;
    std::vector<int> increments;
    // The new element is written through the returned pointer, since the call may move the array
    // and change `a`.
    for (int i = 0; i < 40; ++i) {
        *static_cast<int*>(xar_extend(&a, 1)) = i;
        if (capacityOf(a) != cap) {
            added.push_back(capacityOf(a) - cap);
            increments.push_back(incrementOf(&a));
            cap = capacityOf(a);
        }
        ASSERT_TRUE(zeroFrom(a, 4u * (i + 1)));
    }
    ASSERT_GE(added.size(), 3u);
    // Each growth uses the current increment and then raises it by 2. Starting at 8, the 4-byte
    // elements add 8 x 4 = 32 bytes, then 10 x 4 = 40, then 12 x 4 = 48, which leaves increments
    // of 10, 12 and 14.
    EXPECT_EQ(added[0], 32u);
    EXPECT_EQ(added[1], 40u);
    EXPECT_EQ(added[2], 48u);
    EXPECT_EQ(increments[0], 10);
    EXPECT_EQ(increments[1], 12);
    EXPECT_EQ(increments[2], 14);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(a[i], i);
    xar_free(&a);
}

TEST(Xar, IncrementsAtAndAbove128) {
    char* d = static_cast<char*>(xar_alloc(0, 1, 128));
    size_t cap = capacityOf(d);
    for (int round = 0; round < 5; ++round) {
        // Asks for one element more than the free room, which forces a growth in each round. With
        // capacity c and no elements it adds c + 1; the next round has c + 1 of 2c in use and adds
        // c.
        xar_extend(&d, static_cast<int>(cap - xar_count(&d) + 1));
        EXPECT_EQ(capacityOf(d), 2 * cap) << "128 doubles the capacity";
        cap = capacityOf(d);
    }
    xar_free(&d);

    void* high = xar_alloc(0, 4, 200);
    // An increment above 128 is not stored as given: 200 comes back as 120.
    EXPECT_EQ(incrementOf(&high), 120);
    xar_free(&high);

    // A small increment becomes proportional (one eighth) once it reaches 128.
    void* e = xar_alloc(0, 1, 120);
    xar_extend(&e, 100);
    EXPECT_EQ(incrementOf(&e), 131);
    xar_free(&e);
}

TEST(Xar, LimitsAtTheExactBoundary) {
    void* a = xar_alloc(255999, 8, 1); // 2,047,992 + 8 = 2,048,000 bytes
    ASSERT_NE(a, nullptr);
    xar_free(&a);
    // One element more than above: 256,000 x 8 is already 2,048,000 bytes, and the header takes it
    // 8 over the limit.
    EXPECT_EXIT(
        {
            reportsToStderr();
            xar_alloc(256000, 8, 1);
        },
        ::testing::ExitedWithCode(1), "^xar_alloc:  too large\n$");
    EXPECT_EXIT(
        {
            reportsToStderr();
            xar_alloc(65536, 65535, 1); // would wrap in 32 bits
        },
        ::testing::ExitedWithCode(1), "^xar_alloc:  too large\n$");

    void* b = xar_alloc(0, 1, 128);
    // With one-byte elements, 2,047,992 plus the 8-byte header is exactly 2,048,000 bytes, so the
    // array is full and a single further element is refused.
    xar_extend(&b, 2047992);
    EXPECT_EQ(xar_count(&b), 2047992);
    EXPECT_EXIT(
        {
            reportsToStderr();
            xar_extend(&b, 1);
        },
        ::testing::ExitedWithCode(1), "^xar_extend:  too large\n$");
    // Added to the present count, this request overflows an int. It has to be refused as too
    // large, not pass the check as a negative total.
    EXPECT_EXIT(
        {
            reportsToStderr();
            xar_extend(&b, 0x7fffffff);
        },
        ::testing::ExitedWithCode(1), "^xar_extend:  too large\n$");
    xar_free(&b);
}

TEST(Xar, MisuseStopsWithTheOperationsName) {
    // A lambda without captures converts to a plain function pointer, so each case carries its own
    // set-up. The reports are regular expressions anchored at both ends: the message must be the
    // whole output.
    struct Case {
        void (*call)();
        const char* report;
    };
    const Case cases[] = {
        {[] { xar_alloc(5, 4, 0); }, "^xar_alloc:  invalid request\n$"},
        {[] { xar_alloc(-1, 4, 1); }, "^xar_alloc:  invalid request\n$"},
        {[] { xar_alloc(1, 0, 1); }, "^xar_alloc:  invalid request\n$"},
        {[] { xar_alloc(1, 70000, 1); }, "^xar_alloc:  invalid request\n$"},
        {[] {
             // Four elements are taken from an array of three.
             void* a = xar_alloc(3, 4, 1);
             xar_shrink(&a, 4);
         },
         "^xar_shrink:  invalid request\n$"},
        {[] {
             void* a = nullptr;
             xar_extend(&a, 1);
         },
         "^xar_extend:  invalid xar\n$"},
        {[] {
             uint64_t plain[2] = {0, 0};
             void* a = &plain[1];
             xar_count(&a);
         },
         "^xar_count:  invalid xar\n$"},
        {[] {
             void* a = nullptr;
             xar_params(&a, nullptr, nullptr, nullptr, nullptr);
         },
         "^xar_params:  invalid xar\n$"},
        {[] {
             int* a = static_cast<int*>(xar_alloc(4, 4, 1));
             xar_insert(&a, 0, 1, a + 4); // the end of the used elements still counts as inside
         },
         "^xar_insert:  xarray may be relocated\n$"},
        {[] {
             // Elements 3 and 4 are asked for, but the last one is 3. The report carries the name
             // of the raw routine arr_delete.
             int* a = static_cast<int*>(xar_alloc(4, 4, 1));
             xar_remove(&a, 3, 2);
         },
         "^arr_delete:  wrong call\\.\n$"},
        {[] {
             void* a = xar_alloc(2, 8, 1);
             int n = 4;
             xar_alloc_or_append(&a, 1, 4, 1, &n);
         },
         "^xar_alloc_or_append: inconsistent size: old \\(8\\) != request \\(4\\) - SERIOUS ERROR\\. "
         "\\(MEMMGR_INFO\\)\n$"},
    };
    for (const Case& c : cases) {
        // Each case stops its own child process, so one fatal call does not keep the next from
        // running.
        EXPECT_EXIT(
            {
                reportsToStderr();
                c.call();
            },
            ::testing::ExitedWithCode(1), c.report);
    }
}

TEST(Xar, ShrinkInsertRemoveAndResize) {
    int* a = nullptr;
    const int values[] = {1, 2, 3, 4, 5};
    // The variable is null, so this call allocates with element size 4 and increment 2 and then
    // fills in the five values.
    xar_alloc_or_append(&a, 5, 4, 2, values);
    EXPECT_EQ(xar_count(&a), 5);

    int mid[] = {10, 11};
    void* opened = xar_insert(&a, 1, 2, mid); // may move the array
    EXPECT_EQ(opened, a + 1);
    EXPECT_EQ(std::vector<int>(a, a + 7), (std::vector<int>{1, 10, 11, 2, 3, 4, 5}));
    EXPECT_EQ(xar_remove(&a, 0, 3), a);
    EXPECT_EQ(std::vector<int>(a, a + 4), (std::vector<int>{2, 3, 4, 5}));
    // Four ints remain, so everything from byte 4 x 4 = 16 on must be zero.
    EXPECT_TRUE(zeroFrom(a, 16)) << "removed elements leave zeros behind";

    // Shrinking returns the new last element. Removing none gives a + 3, removing one gives a + 2,
    // and removing the other three gives null while the empty array stays allocated.
    EXPECT_EQ(xar_shrink(&a, 0), a + 3);
    EXPECT_EQ(xar_shrink(&a, 1), a + 2);
    EXPECT_EQ(xar_shrink(&a, 3), nullptr);
    EXPECT_EQ(xar_count(&a), 0);
    EXPECT_TRUE(zeroFrom(a, 0));

    xar_resize(&a, 6);
    EXPECT_EQ(xar_count(&a), 6);
    EXPECT_TRUE(zeroFrom(a, 0));
    // A non-zero value in the last element makes the next check meaningful: the resize to 2 has to
    // clear it, from byte 8 on.
    a[5] = 9;
    xar_resize(&a, 2);
    EXPECT_TRUE(zeroFrom(a, 8));
    xar_free(&a);

    xar_alloc_or_resize(&a, 3, 4, 1);
    EXPECT_EQ(xar_count(&a), 3);
    ::testing::internal::CaptureStdout();
    xar_alloc_or_resize(&a, 5, 2, 1); // warned, then resized with its own element size
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout(),
        "xar_alloc_or_resize: inconsistent size: old (4) != request (2) - SERIOUS ERROR. (MEMMGR_INFO)\n");
    EXPECT_EQ(xar_count(&a), 5);
    xar_free(&a);

    void* none = nullptr;
    EXPECT_EQ(xar_alloc_or_append(&none, 0, 4, 0, nullptr), nullptr);
    EXPECT_EQ(none, nullptr) << "an increment of 0 allocates nothing";
}

TEST(Xar, AppendFromItsOwnStorageSurvivesTheMove) {
    int* a = static_cast<int*>(xar_alloc(0, 4, 1));
    for (int i = 0; i < 6; ++i)
        *static_cast<int*>(xar_extend(&a, 1)) = i;
    ASSERT_LT(capacityOf(a), 4u * 12) << "the append below has to move the array";
    ::testing::internal::CaptureStdout();
    // The source is the array itself. Twelve ints need 48 bytes, more than it has, so the block
    // moves during the call and the old contents must be copied before their storage is given up.
    int* first = static_cast<int*>(xar_append(&a, 6, a));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "xar_append: don't ask for trouble, use xar_replicate (MEMMGR_INFO)\n");
    EXPECT_EQ(first, a + 6);
    EXPECT_EQ(std::vector<int>(a, a + 12), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));
    xar_free(&a);
}

TEST(Xar, CheckedInsert) {
    int* a = static_cast<int*>(xar_alloc(2, 4, 1));
    a[0] = 1;
    a[1] = 2;
    const int v[] = {7, 8};
    void* none = nullptr;
    struct Case {
        void* array;
        int index, n;
        const void* source;
        int result;
    };
    // The array holds {1, 2}. A null array, a null source and index 3, which is past the end, give
    // -2; 600,000 ints exceed the size limit and give -10. These four change nothing. Then 7 goes
    // in at the end, index -1 also means the end and adds 7 and 8, and the last case puts 8 in
    // front.
    const Case cases[] = {
        {&none, 0, 1, v, -2}, {&a, 0, 1, nullptr, -2}, {&a, 3, 1, v, -2},    {&a, 0, 600000, v, -10},
        {&a, 2, 1, v, 0},     {&a, -1, 2, v, 0},       {&a, 0, 1, v + 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xar_insert_checked(c.array, c.index, c.n, c.source), c.result);
    EXPECT_EQ(std::vector<int>(a, a + xar_count(&a)), (std::vector<int>{8, 1, 2, 7, 7, 8}));
    xar_free(&a);
}

TEST(Xar, RawInsertAndDelete) {
    int data[8] = {1, 2, 3, 4};
    int count = 4;
    const int two[] = {8, 9};
    // The raw routines work on storage and a count that the caller owns. They update the count but
    // never grow the block, so the caller must have the room: 4 + 2 + 1 elements fit in 8.
    EXPECT_EQ(arr_insert(data, 4, &count, 4, 2, two), data + 4);
    // A null source opens the gap and fills it with zeros.
    EXPECT_EQ(arr_insert(data, 4, &count, 0, 1, nullptr), data);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(std::vector<int>(data, data + 7), (std::vector<int>{0, 1, 2, 3, 4, 8, 9}));
    int out[2];
    // The removed elements are copied to `out` before the rest closes up.
    EXPECT_EQ(arr_delete(data, 4, &count, 1, 2, out), data + 1);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(std::vector<int>(data, data + 5), (std::vector<int>{0, 3, 4, 8, 9}));
    // An index equal to the count is accepted when nothing is to be removed.
    EXPECT_EQ(arr_delete(data, 4, &count, 5, 0, nullptr), data + 5);
    EXPECT_EQ(count, 5);

    void* x = &count;
    void* y = out;
    EXPECT_EQ(arr_swap(&x, &y), 0);
    EXPECT_EQ(x, out);
    EXPECT_EQ(y, &count);

    struct Case {
        void (*call)();
        const char* report;
    };
    const Case deaths[] = {
        {[] {
             // Storage exists at index 3, but only two elements are in use, so an insert may go no
             // further than index 2.
             int d[4] = {}, c = 2;
             arr_insert(d, 4, &c, 3, 1, nullptr);
         },
         "^arr_insert:  wrong call\\.\n$"},
        {[] {
             // A source inside the used elements would be shifted by the insert itself.
             int d[4] = {1, 2}, c = 2;
             arr_insert(d, 4, &c, 0, 1, d + 1);
         },
         "^arr_insert:  bad data pointer\\.\n$"},
        {[] {
             int d[4] = {}, c = 2;
             arr_delete(d, 4, &c, 1, 2, nullptr);
         },
         "^arr_delete:  wrong call\\.\n$"},
        {[] {
             // The removed element would be written over one that is still in use.
             int d[4] = {1, 2, 3}, c = 3;
             arr_delete(d, 4, &c, 0, 1, d + 2);
         },
         "^arr_delete:   bad data pointer\\.\n$"},
    };
    for (const Case& c : deaths) {
        EXPECT_EXIT(
            {
                reportsToStderr();
                c.call();
            },
            ::testing::ExitedWithCode(1), c.report);
    }
}

TEST(Xar, RandomOperationsAgainstAVector) {
    // The fixed seed repeats the same sequence on every run, so a failure comes back at the same
    // step.
    std::mt19937 rng(11);
    int* a = static_cast<int*>(xar_alloc(0, 4, 3));
    std::vector<int> model;
    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(rng() % 5);
        const int n = static_cast<int>(rng() % 5);
        int values[4] = {step, step + 1, step + 2, step + 3};
        // Ranges from 0 to 4, so empty operations are tried too.
        const int m = std::min(n, 4);
        if (op == 0) {
            xar_append(&a, m, values);
            model.insert(model.end(), values, values + m);
        } else if (op == 1) {
            // The extra 1 lets the index equal the size, which inserts at the end.
            const int at = static_cast<int>(rng() % (model.size() + 1));
            xar_insert(&a, at, m, values);
            model.insert(model.begin() + at, values, values + m);
        } else if (op == 2 && !model.empty()) {
            const int at = static_cast<int>(rng() % model.size());
            // Cut to what lies behind `at`, because removing past the end is fatal.
            const int k = std::min<int>(m, static_cast<int>(model.size()) - at);
            xar_remove(&a, at, k);
            model.erase(model.begin() + at, model.begin() + at + k);
        } else if (op == 3) {
            const int k = std::min<int>(m, static_cast<int>(model.size()));
            xar_shrink(&a, k);
            model.resize(model.size() - k);
        } else {
            // Also reached by a removal drawn while the model is empty. Both sides fill added
            // elements with zeros, so they stay comparable.
            const int size = static_cast<int>(rng() % 60);
            xar_resize(&a, size);
            model.resize(size);
        }
        ASSERT_EQ(xar_count(&a), static_cast<int>(model.size()));
        ASSERT_TRUE(std::equal(model.begin(), model.end(), a));
        ASSERT_TRUE(zeroFrom(a, model.size() * 4));
    }
    xar_free(&a);
}

// --- segmented arrays ---------------------------------------------------------------------------

TEST(XarSeg, FirstSegmentFillsToTheMaximumCount) {
    // The outer array holds pointers to segments, each an array of its own. xar_count therefore
    // gives the number of segments, and xar_seg_count the number of elements.
    void* s = xar_seg_alloc(nullptr, 1, 128);
    EXPECT_EQ(xar_seg_count(&s), 0);
    // The pattern repeats every 256 bytes, and 2,047,984 leaves a remainder of 240. Reading from
    // the wrong segment thus gives a different value.
    std::vector<char> bytes(2047984 + 10);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    xar_seg_append(&s, 2047984, bytes.data());
    EXPECT_EQ(xar_count(&s), 1) << "one segment holds 2,047,984 one-byte elements";
    xar_seg_append(&s, 10, bytes.data() + 2047984);
    EXPECT_EQ(xar_count(&s), 2);
    EXPECT_EQ(xar_seg_count(&s), 2047994);

    int seg = 0, index = 0;
    // The first and last element of each segment. The last, 2,047,993, is index 9 of segment 1.
    for (int64_t i : {int64_t{0}, int64_t{2047983}, int64_t{2047984}, int64_t{2047993}}) {
        const char* e = static_cast<const char*>(xar_seg_elem(&s, i, &seg, &index));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(*e, bytes[i]);
        EXPECT_EQ(seg, i / 2047984);
        EXPECT_EQ(index, i % 2047984);
    }
    // One past the end gives null and a segment of -1; a negative index gives null too.
    EXPECT_EQ(xar_seg_elem(&s, 2047994, &seg, &index), nullptr);
    EXPECT_EQ(seg, -1);
    EXPECT_EQ(xar_seg_elem(&s, -1, nullptr, nullptr), nullptr);

    // Ten of the eleven elements come from the second segment and one from the first.
    xar_seg_shrink(&s, 11);
    EXPECT_EQ(xar_count(&s), 1) << "the emptied second segment is freed";
    EXPECT_EQ(xar_seg_count(&s), 2047983);
    // Adds seven elements: one fills the first segment and six open a new second one. The last of
    // them must read 0, not the byte once stored at that position.
    xar_seg_resize(&s, 2047990);
    EXPECT_EQ(xar_count(&s), 2);
    EXPECT_EQ(*static_cast<char*>(xar_seg_elem(&s, 2047989, nullptr, nullptr)), 0);
    xar_seg_resize(&s, 0);
    EXPECT_EQ(xar_count(&s), 1) << "the first segment is only emptied";
    EXPECT_EQ(xar_seg_count(&s), 0);
    void** segments = static_cast<void**>(s);
    // Segments are freed before the outer array, since their pointers are stored in it.
    xar_free(&segments[0]);
    xar_free(&s);
}

TEST(XarSeg, SegmentIncrementIsCapped) {
    void* s = xar_seg_alloc(nullptr, 4096, 100);
    void** segments = static_cast<void**>(s);
    int increment = 0;
    xar_params(&segments[0], nullptr, &increment, nullptr, nullptr);
    // The requested 100 elements would be 409,600 bytes, so the increment is cut to what fits in
    // 0x30000.
    EXPECT_EQ(increment, 48) << "48 x 4096 = 0x30000 bytes";
    xar_free(&segments[0]);
    xar_free(&s);

    // An increment of 0 creates the outer array with a null first segment, which leaves only the
    // outer array to free.
    void* none = xar_seg_alloc(nullptr, 4, 0);
    EXPECT_EQ(static_cast<void**>(none)[0], nullptr);
    EXPECT_EQ(xar_seg_count(&none), 0);
    xar_free(&none);
}

// --- quicksort ----------------------------------------------------------------------------------

int byValue(void* a, void* b, void*) {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    // The pointers are compared as plain numbers and never followed. A 64-bit difference cut down
    // to an int could lose its sign, so the result is built from two comparisons.
    return (x > y) - (x < y);
}

int countingByValue(void* a, void* b, void* context) {
    ++*static_cast<int*>(context);
    return byValue(a, b, nullptr);
}

TEST(PtrQsort, MatchesStdSortOnATableOfInputs) {
    std::mt19937_64 rng(3);
    auto make = [&](const char* kind, int n) {
        std::vector<uintptr_t> v(n);
        for (int i = 0; i < n; ++i) {
            const std::string k = kind;
            if (k == "sorted")
                v[i] = i;
            else if (k == "reversed")
                v[i] = n - i;
            else if (k == "equal")
                v[i] = 42;
            else if (k == "few")
                v[i] = rng() % 3;
            else if (k == "organ")
                v[i] = i < n / 2 ? i : n - i;
            else
                v[i] = rng(); // full 64-bit values
        }
        return v;
    };
    for (const char* kind : {"sorted", "reversed", "equal", "few", "organ", "random"}) {
        for (int n : {0, 1, 2, 9, 10, 11, 100, 1000, 10000}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(n));
            std::vector<uintptr_t> v = make(kind, n);
            std::vector<void*> p(v.size());
            for (size_t i = 0; i < v.size(); ++i)
                p[i] = reinterpret_cast<void*>(v[i]);
            // The pointers were copied before this, so the sorted numbers serve as the expected
            // result.
            std::sort(v.begin(), v.end());
            int calls = 0;
            if (n % 2)
                ptr_qsort(n, byValue, p.data());
            else
                ptr_qsort_ctx(n, countingByValue, p.data(), &calls);
            for (size_t i = 0; i < v.size(); ++i)
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p[i]), v[i]) << i;
        }
    }
}

int coinFlip(void*, void*, void* context) {
    auto* rng = static_cast<std::mt19937*>(context);
    // Gives -1, 0 or 1 whatever the arguments, so the same pair can compare differently each time.
    return static_cast<int>((*rng)() % 3) - 1;
}

TEST(PtrQsort, InconsistentComparatorStaysInBoundsAndKeepsTheValues) {
    std::mt19937 rng(5);
    std::vector<void*> p(5000);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = reinterpret_cast<void*>(i % 50);
    std::vector<void*> before = p;
    ptr_qsort_ctx(static_cast<int>(p.size()), coinFlip, p.data(), &rng);
    // The order left by such a comparator means nothing, so both sides are sorted properly first.
    // What remains is whether each of the 50 values still occurs 100 times.
    std::sort(before.begin(), before.end());
    std::sort(p.begin(), p.end());
    EXPECT_EQ(p, before) << "a permutation of the input";
}

} // namespace
