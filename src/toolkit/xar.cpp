// Extensible arrays: one memory-manager block holding an 8-byte header and the elements; the
// segmented form; the raw insert and delete routines; the quicksort of pointer arrays.
#include "vbase/toolkit/xar.h"

#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/memmgr.h"

#include "toolkit/memmgr_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const char kSource[] = "basictk/baselib/runtime/xar";

// allocCore writes this value into each header, and checked compares it before the rest of the
// header is used.
constexpr uint8_t kXarTag = 0x58;
// This limit counts the header and kExtendLimit does not: 2048000 - 8 = 2047992, so both bound the
// elements to the same size.
constexpr uint64_t kAllocLimit = 2048000;  // header and elements, when allocating
constexpr uint64_t kExtendLimit = 2047992; // elements, when extending
// This is 8 bytes below kExtendLimit, so a segment holding xar_max_count elements still passes the
// size test in extendCore.
constexpr int kSegmentLimit = 2047984;     // elements' bytes a segment is filled to
constexpr uint64_t kSegmentStepLimit = 0x30000;
// Growth increments (see xar.h): below kShiftGrowth a count of elements, from it a right shift of
// the capacity (kShiftGrowth doubles, kShiftGrowth + 3 adds an eighth); past kLastIncrement the
// increment becomes kDefaultIncrement.
constexpr unsigned kShiftGrowth = 128;
// A shift of 3: each growth adds an eighth of the capacity. Arrays that start with a count
// increment end up here once that count would reach kShiftGrowth.
constexpr unsigned kEighthGrowth = kShiftGrowth + 3;
constexpr int kLastIncrement = 137;
constexpr int kDefaultIncrement = 120;

// Whether an element-size mismatch of xar_alloc_or_resize stops the process; set by nothing.
bool g_strictSizes = false;

// Sits directly before element 0. Array pointers point at the elements, and headerOf steps back
// over these 8 bytes, so the struct must keep its size and stay first in the block.
struct Header {
    int32_t count;
    uint8_t kind;
    uint8_t increment;
    uint16_t elementSize;
};
static_assert(sizeof(Header) == 8);

// Does no checking: the pointer must be non-null and come from allocCore, or the bytes before it
// are not a header.
Header* headerOf(void* a) {
    return static_cast<Header*>(a) - 1;
}
char* elements(Header* h) {
    return reinterpret_cast<char*>(h + 1);
}
// The public functions take the address of the caller's array variable, not the elements, so that
// growth can store the new place of a moved block there.
void*& var(void* array) {
    return *static_cast<void**>(array);
}
// The reading counterpart of var. A null address counts as an empty array here, whereas var needs
// a real one.
void* peek(const void* array) {
    return array ? *static_cast<void* const*>(array) : nullptr;
}
// Ranges are compared as integers because ordering pointers into different blocks is not defined
// by the language.
uintptr_t addr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

[[noreturn]] void fail(const char* function, const char* message) {
    memmgr_fatal(function, message);
}

[[noreturn]] void stopAfterReport(int line) {
    // The abort that follows keeps the noreturn promise even if this call comes back.
    _Abort("xar stop", kSource, line);
    std::abort();
}

// Null is an error here, so functions that accept an absent array must test for it before calling.
Header* checked(void* a, const char* function) {
    if (!a || headerOf(a)->kind != kXarTag) fail(function, "invalid xar");
    return headerOf(a);
}

// The capacity in bytes is not stored in the header but derived from the block's size, so any
// extra room the memory manager reports is used before the array grows.
uint64_t capacity(Header* h) {
    return memmgr::BlockSize(h) - sizeof(Header);
}

/// Copies n bytes that may overlap; one element of 4 or 8 bytes without a library call.
inline void copyElements(void* to, const void* from, uint64_t n) {
    if (n == 4) {
        uint32_t v;
        // The value is read completely before it is written, so overlap does no harm, and memcpy
        // makes no demand on alignment.
        std::memcpy(&v, from, 4);
        std::memcpy(to, &v, 4);
    } else if (n == 8) {
        uint64_t v;
        std::memcpy(&v, from, 8);
        std::memcpy(to, &v, 8);
    } else {
        std::memmove(to, from, n);
    }
}

// Builds the block and returns the address of element 0. Count and increment both zero mean "no
// array" and give null; any other request outside the ranges stops the process.
void* allocCore(memmgr_poolset* set, int count, int elementSize, int increment) {
    const char* fn = "xar_alloc";
    if (count == 0 && increment == 0) return nullptr;
    if (count < 0 || elementSize < 1 || elementSize > 0xFFFF || increment < 1) fail(fn, "invalid request");
    // Must come before the narrowing to uint8_t below: 1000 becomes 120 here instead of being cut
    // to its low byte.
    if (increment > kLastIncrement) increment = kDefaultIncrement;
    // Room for one element is reserved even when count is 0, so an empty array of 4-byte elements
    // takes 4 + 8 = 12 bytes. The 64-bit product cannot overflow, as count is below 2^31 and
    // elementSize at most 65535.
    const uint64_t bytes = uint64_t(count ? count : 1) * uint64_t(elementSize) + sizeof(Header);
    if (bytes > kAllocLimit) fail(fn, "too large");
    auto* h = static_cast<Header*>(memmgr_getmem_internal(set, bytes, 0));
    h->count = count;
    h->kind = kXarTag;
    h->increment = static_cast<uint8_t>(increment);
    h->elementSize = static_cast<uint16_t>(elementSize);
    return h + 1;
}

// Adds n elements and returns the first new one, or null for n = 0. The new elements are not
// cleared here. Growth may move the block, so element and header pointers taken earlier must be
// fetched again from the array variable.
char* extendCore(void* array, int n, const char* function) {
    void*& a = var(array);
    Header* h = checked(a, function);
    if (n < 0) fail(function, "invalid request");
    if (n == 0) return nullptr;
    const uint64_t size = h->elementSize;
    const int32_t count = h->count;
    uint64_t needed = size * (uint64_t(count) + uint64_t(n));
    if (needed > kExtendLimit) fail(function, "too large");
    const uint64_t cap = capacity(h);
    if (needed > cap) {
        const unsigned i = h->increment;
        uint64_t step;
        if (i < kShiftGrowth) {
            step = i * size;
            // The increment itself grows with each reallocation: 2 becomes 3, then 4, while 16
            // becomes 19. Once the next value would reach 128 it turns into kEighthGrowth; the
            // default 120 gives 136 and so switches after one step.
            const unsigned next = i + i / 8 + 1;
            h->increment = static_cast<uint8_t>(next >= kShiftGrowth ? kEighthGrowth : next);
        } else {
            // 128 shifts by 0 and doubles the capacity; 131 shifts by 3 and adds an eighth.
            step = cap >> (i - kShiftGrowth);
        }
        const uint64_t target = cap + step;
        // The step is only a minimum growth; a larger request is taken as it is. The target is cut
        // to whole elements: size 12, capacity 100 and increment 131 give 100 + 12 = 112, cut to
        // 108.
        if (needed < target) needed = target / size * size;
        // The header lies inside the block and moves with it, including the increment just
        // updated. Both h and the caller's variable must then be set to the new place.
        h = static_cast<Header*>(memmgr_regetmem(h, needed + sizeof(Header)));
        a = h + 1;
    }
    h->count = count + n;
    return elements(h) + uint64_t(count) * size;
}

/// The increment of a segment: at most 0x30000 bytes per growth step.
int segmentIncrement(int elementSize, int increment) {
    if (increment > kLastIncrement) increment = kDefaultIncrement;
    // Only increments that count elements are cut down. For 4096-byte elements, 120 would mean
    // 491520 bytes, so it becomes 196608 / 4096 = 48; very large elements still get at least 1.
    if (increment < int(kShiftGrowth) && elementSize > 0 &&
        uint64_t(increment) * uint64_t(elementSize) > kSegmentStepLimit)
        increment = std::max<int>(1, static_cast<int>(kSegmentStepLimit / uint64_t(elementSize)));
    return increment;
}

/// The array of segment pointers and its last segment's variable.
void** lastSegment(void* array, const char* function) {
    // The result points into the top block, so it becomes stale when a pointer is appended to the
    // top array. An array without any segment slot stops the process.
    Header* top = checked(var(array), function);
    if (top->count < 1) fail(function, "invalid xar");
    return static_cast<void**>(var(array)) + (top->count - 1);
}

int compareValues(ptr_compare_fn compare, void* a, void* b, void* context) {
    return compare(a, b, context);
}

// Sorts the inclusive range lo..hi; an empty or one-element range is left alone. The strict
// comparison keeps equal elements in their order within this pass.
void insertionSort(void** v, long lo, long hi, ptr_compare_fn compare, void* context) {
    for (long k = lo + 1; k <= hi; ++k) {
        void* x = v[k];
        long m = k;
        while (m > lo && compareValues(compare, v[m - 1], x, context) > 0) {
            v[m] = v[m - 1];
            --m;
        }
        v[m] = x;
    }
}

// Sorts the inclusive range lo..hi, partitioning while it has ten or more elements and leaving the
// rest to insertionSort. Equal elements may change their order in the partitioning.
void quickSort(void** v, long lo, long hi, ptr_compare_fn compare, void* context) {
    while (hi - lo >= 9) {
        // The pointer is held by value because the swaps below may move its slot. Taking the
        // middle splits already sorted input evenly.
        void* pivot = v[(lo + hi) / 2];
        long i = lo;
        long j = hi;
        // Both scans of the first pass stop at the pivot at the latest, so at least one swap takes
        // place and both parts become shorter than the range. Comparing the pointers first also
        // spares a comparator call on the pivot itself.
        while (i <= j) {
            // The bounds only matter to a comparator that is not a consistent order.
            while (i < hi && v[i] != pivot && compareValues(compare, v[i], pivot, context) < 0)
                ++i;
            while (j > lo && v[j] != pivot && compareValues(compare, pivot, v[j], context) < 0)
                --j;
            // When i and j meet, the element is swapped with itself and both indexes step past it,
            // which ends the loop.
            if (i <= j) {
                std::swap(v[i], v[j]);
                ++i;
                --j;
            }
        }
        // The smaller part by recursion, the larger by the loop: logarithmic depth.
        if (j - lo < hi - i) {
            quickSort(v, lo, j, compare, context);
            lo = i;
        } else {
            quickSort(v, i, hi, compare, context);
            hi = j;
        }
    }
    insertionSort(v, lo, hi, compare, context);
}

} // namespace

extern "C" {

void* xar_alloc_set(memmgr_poolset* set, int count, int elementSize, int increment) {
    return allocCore(set, count, elementSize, increment);
}

void* xar_alloc(int count, int elementSize, int increment) {
    return allocCore(nullptr, count, elementSize, increment);
}

// Releases the block but not anything its elements point to. The variable is cleared, so a second
// call does nothing; a block without the tag stops the process.
void xar_free(void* array) {
    if (!array || !var(array)) return;
    Header* h = checked(var(array), "xar_free");
    memmgr_freemem(h);
    var(array) = nullptr;
}

int xar_count(const void* array) {
    void* a = peek(array);
    return a ? checked(a, "xar_count")->count : 0;
}

// Reports a missing tag as -1 where xar_count would stop the process.
int xar_count_or_invalid(const void* array) {
    void* a = peek(array);
    if (!a) return 0;
    return headerOf(a)->kind == kXarTag ? headerOf(a)->count : -1;
}

// The most elements one segment holds: 2047984 / 4 = 511996 for 4-byte elements. An element size
// below 1 gives 0.
int xar_max_count(int elementSize) {
    return elementSize < 1 ? 0 : kSegmentLimit / elementSize;
}

// Each output may be null, but the array must exist. The increment reported is the current one,
// which growth may have changed since allocation.
void xar_params(const void* array, int* elementSize, int* increment, int* count, int* maxCount) {
    Header* h = checked(peek(array), "xar_params");
    if (elementSize) *elementSize = h->elementSize;
    if (increment) *increment = h->increment;
    if (count) *count = h->count;
    if (maxCount) *maxCount = xar_max_count(h->elementSize);
}

// Null stands for both a missing and an empty array.
void* xar_last(const void* array) {
    void* a = peek(array);
    if (!a) return nullptr;
    Header* h = checked(a, "xar_last");
    return h->count ? elements(h) + uint64_t(h->count - 1) * h->elementSize : nullptr;
}

void* xar_extend(void* array, int n) {
    return extendCore(array, n, "xar_extend");
}

// Returns the first new element, except that n = 0 returns the existing last one. With a null
// source the new elements are not written here. The array must exist unless n is 0, as its element
// size is read from the header.
void* xar_append(void* array, int n, const void* source) {
    if (n == 0) return xar_last(array);
    void* a = peek(array);
    Header* h = checked(a, "xar_append");
    if (n < 0) fail("xar_append", "invalid request");
    const uint64_t size = h->elementSize;
    const uintptr_t base = addr(a);
    const uintptr_t from = addr(source);
    // Kept as a distance because the block may move: with the array at 1000 and the source at 1008
    // the distance is 8, and after a move to 5000 the source is read from 5008. It wraps when the
    // source lies below the array, which is why from >= base is tested first.
    const uintptr_t offset = from - base;
    if (source && from >= base && offset < uint64_t(h->count) * size)
        memmgr_info("xar_append", "don't ask for trouble, use xar_replicate");
    // A source inside the block moves with it: read it from its new place after the growth.
    const bool inBlock = source && from >= base && offset < kAllocLimit && offset < capacity(h);
    char* first = extendCore(array, n, "xar_extend");
    if (source) {
        const char* src =
            inBlock ? static_cast<const char*>(var(array)) + offset : static_cast<const char*>(source);
        copyElements(first, src, uint64_t(n) * size);
    }
    return first;
}

// Inserts n elements before index, zero-filled when source is null. A source inside the array, or
// exactly at its end, stops the process, since growth could move the block away from it.
void* xar_insert(void* array, int index, int n, const void* source) {
    Header* h = checked(peek(array), "xar_insert");
    // Count and size are copied now because h may be stale after extendCore.
    const int count = h->count;
    const int size = h->elementSize;
    const uintptr_t base = addr(var(array));
    const uintptr_t from = addr(source);
    if (source && from >= base && from <= base + uint64_t(count) * uint64_t(size))
        fail("xar_insert", "xarray may be relocated");
    extendCore(array, n, "xar_extend");
    // The header already holds the new count, but arr_insert needs the old one to know how many
    // elements to shift. The count it writes back is dropped.
    int oldCount = count;
    return arr_insert(var(array), size, &oldCount, index, n, source);
}

// Drops the last n elements and returns the new last one, or null when none is left. The block
// keeps its size, so the room is reused by later growth.
void* xar_shrink(void* array, int n) {
    Header* h = checked(peek(array), "xar_shrink");
    if (n == 0) return xar_last(array);
    if (n < 0 || n > h->count) fail("xar_shrink", "invalid request");
    const uint64_t size = h->elementSize;
    h->count -= n;
    // Runs after the count is lowered, so it starts at the first dropped element.
    std::memset(elements(h) + uint64_t(h->count) * size, 0, uint64_t(n) * size);
    return h->count ? elements(h) + uint64_t(h->count - 1) * size : nullptr;
}

// arr_delete closes the gap using a local count; xar_shrink then lowers the count in the header
// and clears the vacated tail. Removing 2 of 5 elements at index 1 moves elements 3 and 4 to 1 and
// 2, then clears slots 3 and 4. The result is the position of the removed range.
void* xar_remove(void* array, int index, int n) {
    Header* h = checked(peek(array), "xar_remove");
    int count = h->count;
    void* at = arr_delete(var(array), h->elementSize, &count, index, n, nullptr);
    xar_shrink(array, n);
    return at;
}

// A missing array is accepted only for n = 0, since nothing tells the element size. Growing leaves
// the new elements unset by this code, while shrinking clears the dropped ones.
void xar_resize(void* array, int n) {
    void* a = peek(array);
    if (!a && n == 0) return;
    Header* h = checked(a, "xar_resize");
    if (n < 0) fail("xar_resize", "invalid request");
    if (n > h->count)
        extendCore(array, n - h->count, "xar_extend");
    else if (n < h->count)
        xar_shrink(array, h->count - n);
}

// Element size and increment take effect only when the array is created. An existing array keeps
// its own, and n counts elements of that size even after a reported mismatch.
void xar_alloc_or_resize(void* array, int n, int elementSize, int increment) {
    if (!var(array)) {
        var(array) = allocCore(nullptr, n, elementSize, increment);
        return;
    }
    Header* h = checked(var(array), "xar_params");
    if (h->elementSize != elementSize) {
        memmgr_info("xar_alloc_or_resize", "inconsistent size: old (%d) != request (%d) - SERIOUS ERROR.",
                    h->elementSize, elementSize);
        if (g_strictSizes) stopAfterReport(__LINE__);
    }
    xar_resize(array, n);
}

void* xar_alloc_or_append(void* array, int n, int elementSize, int increment, const void* source) {
    if (!var(array)) {
        // The array is created empty and filled by the xar_append below. With increment 0 it stays
        // null, which that call accepts only for n = 0.
        if (increment != 0) var(array) = allocCore(nullptr, 0, elementSize, increment);
    } else {
        Header* h = checked(var(array), "xar_params");
        if (h->elementSize != elementSize) {
            // The source holds elements of the requested size: reading them with the array's own
            // size would copy the wrong bytes (or read past the source), so this stops.
            memmgr_info("xar_alloc_or_append", "inconsistent size: old (%d) != request (%d) - SERIOUS ERROR.",
                        h->elementSize, elementSize);
            stopAfterReport(__LINE__);
        }
    }
    return xar_append(array, n, source);
}

// Returns codes for the conditions tested here: -2 for a bad argument, -10 when the array would
// exceed xar_max_count. A negative index appends. A source inside the array still stops the
// process in xar_insert.
int xar_insert_checked(void* array, int index, int n, const void* source) {
    void* a = peek(array);
    if (!a || headerOf(a)->kind != kXarTag || !source || n < 0) return -2;
    Header* h = headerOf(a);
    // Summed in 64 bits so that a large n cannot wrap past the limit.
    if (int64_t(h->count) + n > xar_max_count(h->elementSize)) return -10;
    if (index > h->count) return -2;
    if (index >= 0)
        xar_insert(array, index, n, source);
    else
        xar_append(array, n, source);
    return 0;
}

// --- segmented arrays ---------------------------------------------------------------------------

void* xar_seg_alloc(memmgr_poolset* set, int elementSize, int increment) {
    // The top array holds segment pointers and starts with one slot, so lastSegment finds an entry
    // even before there are elements.
    void* top = allocCore(set, 1, sizeof(void*), 2);
    void* segment = nullptr;
    // Increment 0 leaves the first slot null: such an array counts as empty and finds no elements,
    // but xar_seg_append stops on it.
    if (increment != 0) segment = allocCore(set, 0, elementSize, segmentIncrement(elementSize, increment));
    static_cast<void**>(top)[0] = segment;
    return top;
}

// Null segments count as zero. The total is 64-bit because several segments together can exceed an
// int.
int64_t xar_seg_count(const void* array) {
    void* top = peek(array);
    if (!top) return 0;
    Header* h = checked(top, "xar_count");
    int64_t total = 0;
    void** segments = static_cast<void**>(top);
    for (int s = 0; s < h->count; ++s)
        total += xar_count(&segments[s]);
    return total;
}

// Finds the segment by division, which relies on each segment before the last holding exactly
// xar_max_count elements. With 8-byte elements that is 255998, so element 256000 is index 2 of
// segment 1.
void* xar_seg_elem(const void* array, int64_t i, int* segment, int* index) {
    // Set before any early return, so a null result leaves -1 in both outputs.
    if (segment) *segment = -1;
    if (index) *index = -1;
    void* top = peek(array);
    if (!top || i < 0) return nullptr;
    Header* h = checked(top, "xar_count");
    void** segments = static_cast<void**>(top);
    if (h->count < 1 || !segments[0]) return nullptr;
    const int size = checked(segments[0], "xar_count")->elementSize;
    const int64_t max = xar_max_count(size);
    const int64_t s = i / max;
    const int64_t k = i % max;
    if (s >= h->count || !segments[s] || k >= xar_count(&segments[s])) return nullptr;
    if (segment) *segment = static_cast<int>(s);
    if (index) *index = static_cast<int>(k);
    return static_cast<char*>(segments[s]) + k * size;
}

// Fills the last segment and opens new ones as needed. The result is the first new element, but
// the new elements may span segments, so it must not be walked past the end of its segment. n = 0
// gives null.
void* xar_seg_append(void* array, int n, const void* source) {
    void** last = lastSegment(array, "xar_append");
    Header* seg = checked(*last, "xar_append");
    if (n < 0) fail("xar_append", "invalid request");
    const int size = seg->elementSize;
    const int max = xar_max_count(size);
    char* firstNew = nullptr;
    int done = 0;
    while (done < n) {
        // Looked up again in each pass, because appending a segment may move the top block and
        // changes which segment is last.
        last = lastSegment(array, "xar_append");
        const int room = max - xar_count(last);
        if (room > 0) {
            // With 8-byte elements, a last segment of 255990 and n = 20, this takes 8 elements now
            // and 12 in the next segment.
            const int take = std::min(room, n - done);
            const void* from = source ? static_cast<const char*>(source) + int64_t(done) * size : nullptr;
            char* p = static_cast<char*>(xar_append(last, take, from));
            if (!firstNew) firstNew = p;
            done += take;
        }
        // A segment is opened only while elements remain, so filling one exactly leaves no empty
        // segment behind it.
        if (done < n) {
            void* fresh = xar_alloc(0, size, segmentIncrement(size, headerOf(*last)->increment));
            xar_append(array, 1, &fresh);
        }
    }
    return firstNew;
}

// Removes elements from the end, freeing segments that become empty. The array must exist, and n
// must not exceed its total.
void xar_seg_shrink(void* array, int64_t n) {
    checked(peek(array), "xar_shrink");
    if (n < 0 || n > xar_seg_count(array)) fail("xar_shrink", "invalid request");
    int64_t left = n;
    while (left > 0) {
        void** last = lastSegment(array, "xar_shrink");
        const int count = xar_count(last);
        const bool first = xar_count(array) == 1;
        if (count > left) {
            xar_shrink(last, static_cast<int>(left));
            break;
        }
        // The first segment is emptied but kept, as its header holds the element size for later
        // appends.
        if (first) {
            xar_shrink(last, count);
            break;
        }
        // The segment must be freed before its slot is dropped, since xar_shrink clears the slot
        // and the pointer would be lost.
        xar_free(last);
        xar_shrink(array, 1);
        left -= count;
    }
}

void xar_seg_resize(void* array, int64_t n) {
    checked(peek(array), "xar_resize");
    if (n < 0) fail("xar_resize", "invalid request");
    int64_t total = xar_seg_count(array);
    while (total < n) {
        // Limits each step so that the 64-bit difference fits the int parameter of xar_seg_append.
        const int step = static_cast<int>(std::min<int64_t>(n - total, kSegmentLimit));
        xar_seg_append(array, step, nullptr);
        total += step;
    }
    if (total > n) xar_seg_shrink(array, total - n);
}

// --- raw arrays ---------------------------------------------------------------------------------

void* arr_insert(void* data, int elementSize, int* count, int index, int n, const void* source) {
    // The caller must already have room for count + n elements at data, as nothing is allocated
    // here.
    const int c = *count;
    if (c < 0 || index < 0 || index > c || n < 0 || elementSize < 1)
        memmgr_fatal("arr_insert", "wrong call.");
    const uint64_t size = uint64_t(elementSize);
    char* at = static_cast<char*>(data) + uint64_t(index) * size;
    if (n == 0) return at;
    // The end after insertion: a source starting between the insert position and here would be
    // overwritten or shifted by the move below.
    const uintptr_t end = addr(data) + (uint64_t(c) + uint64_t(n)) * size;
    if (source && addr(source) >= addr(at) && addr(source) < end)
        memmgr_fatal("arr_insert", "bad data pointer.");
    const uint64_t gap = uint64_t(n) * size;
    // The tail must move before the gap is filled. Inserting 2 elements at index 1 of 4 moves
    // elements 1 to 3 to places 3 to 5.
    std::memmove(at + gap, at, uint64_t(c - index) * size);
    *count = c + n;
    if (source)
        std::memmove(at, source, gap);
    else
        std::memset(at, 0, gap);
    return at;
}

void* arr_delete(void* data, int elementSize, int* count, int index, int n, void* destination) {
    const int c = *count;
    // The sum is taken in 64 bits so that a large n cannot wrap and pass the range test.
    if (c < 0 || index < 0 || index > c || n < 0 || int64_t(index) + n > c || elementSize < 1)
        memmgr_fatal("arr_delete", "wrong call.");
    const uint64_t size = uint64_t(elementSize);
    char* at = static_cast<char*>(data) + uint64_t(index) * size;
    if (n == 0) return at;
    const uintptr_t end = addr(data) + uint64_t(c) * size;
    if (destination && addr(destination) >= addr(at) && addr(destination) < end)
        memmgr_fatal("arr_delete", " bad data pointer.");
    const uint64_t gap = uint64_t(n) * size;
    // The removed elements are saved first, since closing the gap overwrites them. The bytes left
    // behind the new end are not cleared.
    if (destination) std::memmove(destination, at, gap);
    std::memmove(at, at + gap, uint64_t(c - index - n) * size);
    *count = c - n;
    return at;
}

// Exchanges two pointer-sized values in place; both addresses must be valid and aligned for that
// type.
int arr_swap(void* first, void* second) {
    auto* a = static_cast<uintptr_t*>(first);
    auto* b = static_cast<uintptr_t*>(second);
    std::swap(*a, *b);
    return 0;
}

// The comparator receives the stored pointers themselves, not the addresses of their slots as with
// qsort. With n below 2 the array is not touched.
void ptr_qsort_ctx(int n, ptr_compare_fn compare, void** array, void* context) {
    if (n > 1) quickSort(array, 0, n - 1, compare, context);
}

void ptr_qsort(int n, ptr_compare_fn compare, void** array) {
    ptr_qsort_ctx(n, compare, array, nullptr);
}

} // extern "C"
