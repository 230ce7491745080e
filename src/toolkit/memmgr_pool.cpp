// The memory manager's fixed-slot pools: pages on the heap with a free list each, the page list
// ordered pages with free slots first, a spare page, and the size-class pools of the sets.
#include "toolkit/memmgr_internal.h"

#include "vbase/toolkit/thrMutex.h"

#include <array>
#include <cstdlib>
#include <immintrin.h>
#include <new>
#include <utility>

namespace memmgr {

// --- pages --------------------------------------------------------------------------------------

namespace {

void unlinkPage(memmgr_pool* pool, PoolPage* page) {
    if (page->prev)
        page->prev->next = page->next;
    else
        pool->first = page->next;
    if (page->next) page->next->prev = page->prev;
    page->prev = page->next = nullptr;
}

/// Links a page behind `after`, or in front when `after` is null.
void linkPageAfter(memmgr_pool* pool, PoolPage* page, PoolPage* after) {
    if (!after) {
        page->prev = nullptr;
        page->next = pool->first;
        if (pool->first) pool->first->prev = page;
        pool->first = page;
        return;
    }
    page->prev = after;
    page->next = after->next;
    if (after->next) after->next->prev = page;
    after->next = page;
}

PoolPage* newPage(memmgr_pool* pool, bool soft, const char* function) {
    // A clearing pool's page needs no zero fill: the format writes every header, and each slot is
    // zeroed when it is handed out. A page of a pool that does not clear keeps the set's fill, since
    // its slots are handed out as they are.
    void* mem = largeAlloc(pool->set, RoundToUnit(pool->pageSize), true, pool->noClear);
    if (!mem) {
        if (soft) return nullptr;
        infoStop(function, "memmgr_getmem_internal() failed");
    }
    auto* page = static_cast<PoolPage*>(mem);
    formatPage(pool, page);
    return page;
}

/// The unit offset of a page's first slot.
constexpr uint32_t kFirstSlot = kPageHeader / kUnit;

void checkPage(memmgr_pool* pool, PoolPage* page) {
    const uint32_t step = pool->stride / kUnit;
    const uint32_t end = kFirstSlot + pool->slotsPerPage * step;
    for (uint32_t offset = kFirstSlot; offset < end; offset += step) {
        SlotHeader* h = SlotAt(page, offset);
        if (h->kind != kUsedSlotTag && h->kind != kFreeSlotTag)
            infoStop("memmgr_pool_visit_slots", "invalid password found in slot %d",
                     static_cast<int>(offset));
        if (h->kind == kUsedSlotTag && h->offset != offset)
            infoStop("pool slot_statistics", "invalid slot id %d found in used slot %d", h->offset,
                     static_cast<int>(offset));
    }
    uint32_t steps = 0;
    for (uint32_t offset = page->freeHead; offset != 0;) {
        // An entry outside the page, between slots, or a list longer than the page (a cycle).
        if (offset < kFirstSlot || offset >= end || (offset - kFirstSlot) % step != 0 ||
            ++steps > pool->slotsPerPage)
            infoStop("pool statistics", "invalid slot id %d found in free slot", static_cast<int>(offset));
        SlotHeader* h = SlotAt(page, offset);
        if (h->kind != kFreeSlotTag)
            infoStop("pool statistics", "slot id %d is on free list with bad password",
                     static_cast<int>(offset));
        offset = h->offset;
    }
}

} // namespace

void formatPage(memmgr_pool* pool, PoolPage* page) {
    *page = PoolPage{};
    page->pool = pool;
    page->tag = kPageTag;
    const uint32_t step = pool->stride / kUnit;
    uint32_t offset = kFirstSlot;
    page->freeHead = pool->slotsPerPage ? static_cast<uint16_t>(offset) : 0;
    for (uint32_t k = 0; k < pool->slotsPerPage; ++k) {
        SlotHeader* h = SlotAt(page, offset);
        const uint32_t next = k + 1 < pool->slotsPerPage ? offset + step : 0;
        h->hook = 0;
        h->kind = kFreeSlotTag;
        h->spare = 0;
        h->offset = static_cast<uint16_t>(next);
        offset = next;
    }
}

void freePage(PoolPage* page) {
    // Nothing of a clearing pool's page is read after its slots have gone back: no poisoning.
    freeLargeBlock(page, page->pool->noClear);
}

// --- slot fills ---------------------------------------------------------------------------------

namespace {

/// N bytes of the byte as 16-byte stores (an 8-byte store for an odd unit): no call, no loop set-up.
template <uint32_t N, int Byte> void fillConstant(void* p, uint32_t) {
    auto* b = static_cast<char*>(p);
    const __m128i v = _mm_set1_epi8(static_cast<char>(Byte));
#pragma GCC unroll 32
    for (uint32_t i = 0; i + 16 <= N; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), v);
    if constexpr (N % 16 != 0) _mm_storel_epi64(reinterpret_cast<__m128i*>(b + N - 8), v);
}

/// The same with 32-byte stores, for processors with AVX2.
template <uint32_t N, int Byte> __attribute__((target("avx2"))) void fillConstantWide(void* p, uint32_t) {
    auto* b = static_cast<char*>(p);
    const __m256i v = _mm256_set1_epi8(static_cast<char>(Byte));
#pragma GCC unroll 16
    for (uint32_t i = 0; i + 32 <= N; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + i), v);
    if constexpr (N % 32 >= 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + N / 32 * 32), _mm256_castsi256_si128(v));
    if constexpr (N % 16 != 0)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(b + N - 8), _mm256_castsi256_si128(v));
}

template <int Byte> void fillAny(void* p, uint32_t size) {
    std::memset(p, Byte, size);
}

/// The constant-size fills of 8 to 512 bytes, by size in units less one.
template <int Byte, bool Wide, size_t... I> constexpr auto constantFills(std::index_sequence<I...>) {
    if constexpr (Wide)
        return std::array<SlotFill, sizeof...(I)>{fillConstantWide<uint32_t(I + 1) * kUnit, Byte>...};
    else
        return std::array<SlotFill, sizeof...(I)>{fillConstant<uint32_t(I + 1) * kUnit, Byte>...};
}

constexpr size_t kConstantUnits = 64;
constexpr auto kZeroFills = constantFills<0, false>(std::make_index_sequence<kConstantUnits>());
constexpr auto kPoisonFills = constantFills<0xFF, false>(std::make_index_sequence<kConstantUnits>());
constexpr auto kZeroFillsWide = constantFills<0, true>(std::make_index_sequence<kConstantUnits>());
constexpr auto kPoisonFillsWide = constantFills<0xFF, true>(std::make_index_sequence<kConstantUnits>());
/// From this size on the 32-byte stores pay.
constexpr uint32_t kWideFrom = 64;

} // namespace

SlotFill slotFillFor(uint32_t size, bool poison, bool wide) {
    const uint32_t units = size / kUnit;
    if (units < 1 || units > kConstantUnits) return poison ? fillAny<0xFF> : fillAny<0>;
    if (wide && size >= kWideFrom) return (poison ? kPoisonFillsWide : kZeroFillsWide)[units - 1];
    return (poison ? kPoisonFills : kZeroFills)[units - 1];
}

SlotFill slotFillFor(uint32_t size, bool poison) {
    static const bool wide = __builtin_cpu_supports("avx2");
    return slotFillFor(size, poison, wide);
}

// --- pools --------------------------------------------------------------------------------------

memmgr_pool* newPool(memmgr_poolset* set, size_t slotSize, size_t pageDataSize, int flags, uint32_t owner) {
    const size_t data = pageDataSize ? pageDataSize : kDefaultPageData;
    const uint64_t slot = RoundToUnit(slotSize);
    if (slotSize > kMaxPageData || data > kMaxPageData || slot + sizeof(SlotHeader) > data)
        infoStop("pool_create", "invalid page data size %zu for slots of %zu bytes", data, slotSize);
    auto* pool = static_cast<memmgr_pool*>(memmgr_getmem_internal(set, sizeof(memmgr_pool), 0));
    *pool = memmgr_pool{};
    pool->set = set;
    pool->owner = owner;
    pool->noLock = (flags & MEMMGR_NOLOCK) != 0;
    pool->noClear = (flags & MEMMGR_NOCLEAR) != 0;
    pool->slotSize = static_cast<uint32_t>(slot);
    pool->stride = static_cast<uint32_t>(slot + sizeof(SlotHeader));
    pool->pageDataSize = static_cast<uint32_t>(data);
    pool->pageSize = static_cast<uint32_t>(data + kPageHeader);
    pool->slotsPerPage = static_cast<uint32_t>(data / pool->stride);
    pool->clearSlot = pool->noClear ? nullptr : slotFillFor(pool->slotSize, false);
    pool->poisonSlot = pool->noClear ? nullptr : slotFillFor(pool->slotSize, true);
    if (g_locksMade && !(flags & (MEMMGR_OWNED | MEMMGR_NOLOCK))) {
        pool->lock = new (std::nothrow) thrMutex(1);
        if (!pool->lock) outOfMemory();
    }
    PoolPage* page = newPage(pool, false, "pool_create");
    pool->first = pool->boundary = page;
    pool->pageCount = 1;
    return pool;
}

void AddSizeClass(memmgr_poolset* set, size_t size) {
    const uint64_t c = SizeClassOf(size);
    const uint64_t slot = c * kUnit;
    if (c == 0 || slot + sizeof(SlotHeader) > kClassPageLimit) return;
    Locked g(set->lock);
    if (c >= set->classCount) {
        auto* table = static_cast<memmgr_pool**>(std::calloc(c + 1, sizeof(memmgr_pool*)));
        if (!table) outOfMemory();
        if (set->classes) std::memcpy(table, set->classes, set->classCount * sizeof(memmgr_pool*));
        std::free(set->classes);
        set->classes = table;
        set->classCount = static_cast<uint32_t>(c + 1);
    }
    if (set->classes[c]) return;
    uint64_t data = kClassSlotsPerPage * slot;
    if (data > kClassPageLimit) data = kClassPageLimit / slot * slot;
    // A whole number of slot sizes may be short of one slot with its header: such a page would
    // hold no slot at all, so it gets room for one.
    if (data < slot + sizeof(SlotHeader)) data = slot + sizeof(SlotHeader);
    const int flags = (set->owner ? MEMMGR_OWNED : 0) | (set->noLock ? MEMMGR_NOLOCK : 0) |
                      (set->noClear ? MEMMGR_NOCLEAR : 0);
    set->classes[c] = newPool(set, slot, data, flags, set->owner);
}

void CheckPool(memmgr_pool* pool) {
    Locked g(pool->lock);
    for (PoolPage* page = pool->first; page; page = page->next)
        checkPage(pool, page);
}

// --- slots --------------------------------------------------------------------------------------

VB_COLD PoolPage* slotNewFirstPage(memmgr_pool* pool, bool soft, const char* function) {
    PoolPage* page = pool->first;
    if (page->next && page->next->freeHead != 0)
        memmgr_fatal("pool_getmem", "should never have empty slots after full pages");
    PoolPage* fresh = pool->spare;
    if (fresh) {
        pool->spare = nullptr;
    } else {
        fresh = newPage(pool, soft, function);
        if (!fresh) return nullptr;
    }
    linkPageAfter(pool, fresh, nullptr);
    pool->boundary = fresh;
    pool->pageCount += 1;
    return fresh;
}

VB_COLD void slotPageFull(memmgr_pool* pool, PoolPage* page) {
    if (page == pool->boundary) {
        pool->boundary = page->prev;
    } else {
        unlinkPage(pool, page);
        linkPageAfter(pool, page, pool->boundary);
    }
}

VB_COLD void* slotGetLocked(memmgr_pool* pool, bool soft, const char* function) {
    Locked g(pool->lock);
    return slotGetCore(pool, soft, function);
}

VB_COLD void slotPageReopened(memmgr_pool* pool, PoolPage* page) {
    if (page != pool->boundary) {
        unlinkPage(pool, page);
        linkPageAfter(pool, page, pool->boundary);
    }
    pool->boundary = page;
}

VB_COLD void slotPageEmptied(memmgr_pool* pool, PoolPage* page) {
    if (pool->first == page && !page->next) {
        // The only page stays; the spare, if any, goes instead.
        pool->boundary = page;
        if (pool->spare) {
            freePage(pool->spare);
            pool->spare = nullptr;
        }
        return;
    }
    if (pool->boundary == page) pool->boundary = page->prev;
    unlinkPage(pool, page);
    pool->pageCount -= 1;
    if (!pool->spare)
        pool->spare = page;
    else
        freePage(page);
}

VB_COLD void slotPutLocked(memmgr_pool* pool, PoolPage* page, SlotHeader* h) {
    Locked g(pool->lock);
    slotPutCore(pool, page, h);
}

void slotFreeNow(void* p) {
    PoolPage* page = slotPage(p, "pool_freemem");
    slotPut(page->pool, page, static_cast<SlotHeader*>(p) - 1);
}

VB_COLD memmgr_poolset* slotFreeLocksOn(void* p, PoolPage* page) {
    memmgr_pool* pool = page->pool;
    memmgr_poolset* set = pool->set;
    if (!set->lock && foreignOwner(set->owner)) {
        defer(set, p);
        return nullptr;
    }
    slotPut(pool, page, static_cast<SlotHeader*>(p) - 1);
    return set;
}

} // namespace memmgr
