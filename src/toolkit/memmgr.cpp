// The memory manager: large blocks on the run-time heap, fixed-slot pools on paged storage, pool
// sets with statistics, and the deferred frees of blocks that one thread frees in a set that another
// thread owns.
#include "vbase/toolkit/memmgr.h"

#include "toolkit/memmgr_impl.h"

#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrlib.h"

#include "platform/thread.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using namespace memmgr;

namespace {

const char kSource[] = "basictk/baselib/runtime/memmgr";

// Process-wide state. Every object here is constant-initialised: nothing runs at load.
memmgr_poolset* g_sets[kMaxSets];
std::atomic<int> g_setCount{0};
std::atomic<bool> g_started{false};
std::once_flag g_startOnce;
bool g_locksMade = false;
thrMutex* g_globalLock = nullptr;
std::atomic<bool> g_locksOn{false};
std::atomic<memmgr_poolset*> g_current{nullptr};
std::atomic<memmgr_poolset*> g_main{nullptr};
// Blocks queued in all sets: while 0, a free has no queue to look at.
std::atomic<int64_t> g_pendingTotal{0};

bool locksOn() {
    return g_locksOn.load(std::memory_order_acquire);
}

/// Holds a lock of the manager while the manager's locks are on; remembers whether it locked, so
/// that a switch between the two ends never unbalances the mutex.
class Guard {
public:
    explicit Guard(thrMutex* m) : m_(m && locksOn() ? m : nullptr) {
        if (m_) m_->Lock();
    }
    ~Guard() {
        if (m_) m_->Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    thrMutex* m_;
};

[[noreturn]] void stopProcess(int line) {
    _Abort("memory manager stop", kSource, line);
    // The abort hook may cancel the stop, but the manager's stop never returns to its caller.
    std::abort();
}

VB_PRINTF(2, 0) void vinfo(const char* function, const char* format, va_list ap) {
    char small[512];
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::vector<char> big;
    const char* text = small;
    if (n >= static_cast<int>(sizeof small)) {
        big.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, ap);
        text = big.data();
    } else if (n < 0) {
        text = format;
    }
    if (function)
        dbg_printf("%s: %s (MEMMGR_INFO)\n", function, text);
    else
        dbg_printf("%s (MEMMGR_INFO)\n", text);
}

/// A memmgr_info report that stops the process.
[[noreturn]] VB_PRINTF(2, 3) void infoStop(const char* function, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vinfo(function, format, ap);
    va_end(ap);
    stopProcess(__LINE__);
}

[[noreturn]] void outOfMemory() {
    dbg_printf(" Serious error - out of virtual memory.\n");
    stopProcess(__LINE__);
}

uint32_t self() {
    return vbp::CurrentThreadId();
}

/// Whether a set is owned by a thread other than the caller (asked only while locks are on).
bool foreignOwner(uint32_t owner) {
    return owner != 0 && owner != self();
}

uint32_t sizeWord(const void* p) {
    uint32_t w;
    std::memcpy(&w, static_cast<const char*>(p) - 4, sizeof w);
    return w;
}

uint8_t kindByte(const void* p) {
    return static_cast<const uint8_t*>(p)[-4];
}

bool isSlotKind(uint8_t kind) {
    return kind == kUsedSlotTag || kind == kFreeSlotTag;
}

/// Fills a slot's payload (a multiple of 8 bytes) with a byte; the common small sizes with inline
/// stores (constant-size fills), which is much of what makes a slot cheaper than a heap block.
inline void fillSlot(void* p, int byte, uint32_t size) {
    switch (size) {
    case 8:
        std::memset(p, byte, 8);
        return;
    case 16:
        std::memset(p, byte, 16);
        return;
    case 24:
        std::memset(p, byte, 24);
        return;
    case 32:
        std::memset(p, byte, 32);
        return;
    case 40:
        std::memset(p, byte, 40);
        return;
    case 48:
        std::memset(p, byte, 48);
        return;
    case 56:
        std::memset(p, byte, 56);
        return;
    case 64:
        std::memset(p, byte, 64);
        return;
    case 72:
        std::memset(p, byte, 72);
        return;
    case 80:
        std::memset(p, byte, 80);
        return;
    case 88:
        std::memset(p, byte, 88);
        return;
    case 96:
        std::memset(p, byte, 96);
        return;
    case 104:
        std::memset(p, byte, 104);
        return;
    case 112:
        std::memset(p, byte, 112);
        return;
    case 120:
        std::memset(p, byte, 120);
        return;
    case 128:
        std::memset(p, byte, 128);
        return;
    default:
        std::memset(p, byte, size);
        return;
    }
}

SlotHeader* slotAt(PoolPage* page, uint32_t offset) {
    return reinterpret_cast<SlotHeader*>(reinterpret_cast<char*>(page) + offset * 8u);
}

// --- large blocks -------------------------------------------------------------------------------

/// The set of a large block, after checking that its size word is one (low bits 000 or 010).
memmgr_poolset* largeSet(const void* p, uint32_t sw, const char* function) {
    if ((sw & 5u) != 0) memmgr_fatal(function, "invalid block");
    memmgr_poolset* set = (sw & 2u) ? (static_cast<const LargeHeader16*>(p) - 1)->set : g_main.load();
    if (!set) memmgr_fatal(function, "invalid block");
    return set;
}

/// A large block of `size` bytes (already a multiple of 8) in the set.
void* largeAlloc(memmgr_poolset* set, uint64_t size, bool soft) {
    const bool inMain = set == g_main.load(std::memory_order_relaxed);
    const size_t header = inMain ? sizeof(LargeHeader8) : sizeof(LargeHeader16);
    if (size > kMaxPayload) {
        if (soft) return nullptr;
        outOfMemory();
    }
    const size_t total = static_cast<size_t>(size) + header;
    char* base = static_cast<char*>(set->noClear ? std::malloc(total) : std::calloc(1, total));
    if (!base) {
        if (soft) return nullptr;
        outOfMemory();
    }
    if (inMain) {
        auto* h = reinterpret_cast<LargeHeader8*>(base);
        h->hook = 0;
        h->size = static_cast<uint32_t>(size);
    } else {
        auto* h = reinterpret_cast<LargeHeader16*>(base);
        h->set = set;
        h->hook = 0;
        h->size = static_cast<uint32_t>(size) | 2u;
    }
    Guard g(set->lock);
    set->payloadBytes += size;
    set->totalBytes += total;
    set->blocks += 1;
    return base + header;
}

/// Frees a large block at once: statistics lowered, the whole block poisoned with 0xFF.
void largeFreeNow(memmgr_poolset* set, void* p, uint32_t sw) {
    const size_t size = sw & ~7u;
    const size_t header = (sw & 2u) ? sizeof(LargeHeader16) : sizeof(LargeHeader8);
    {
        Guard g(set->lock);
        set->payloadBytes -= size;
        set->totalBytes -= size + header;
        set->blocks -= 1;
    }
    char* base = static_cast<char*>(p) - header;
    std::memset(base, 0xFF, size + header);
    std::free(base);
}

void freeLargeBlock(void* p) {
    uint32_t sw = sizeWord(p);
    largeFreeNow(largeSet(p, sw, "memmgr_freemem"), p, sw);
}

// --- sets ---------------------------------------------------------------------------------------

memmgr_poolset* newSet(uint32_t owner, int flags) {
    void* mem = std::calloc(1, sizeof(memmgr_poolset));
    if (!mem) outOfMemory();
    auto* s = new (mem) memmgr_poolset{};
    s->owner = owner;
    s->requestedNoLock = flags & (MEMMGR_OWNED | MEMMGR_NOLOCK);
    s->noLock = !g_locksMade || s->requestedNoLock != 0;
    s->noClear = (flags & MEMMGR_NOCLEAR) != 0;
    if (!s->noLock) {
        s->lock = new (std::nothrow) thrMutex(1);
        if (!s->lock) outOfMemory();
    }
    return s;
}

// --- deferred frees -----------------------------------------------------------------------------

Deferred* deferredOf(memmgr_poolset* set) {
    Deferred* d = set->deferred.load(std::memory_order_acquire);
    if (d) return d;
    Guard g(g_globalLock);
    d = set->deferred.load(std::memory_order_acquire);
    if (d) return d;
    d = new (memmgr_getmem_internal(g_sets[0], sizeof(Deferred), 0)) Deferred{};
    d->lock = new (std::nothrow) thrMutex(1);
    if (!d->lock) outOfMemory();
    d->head = static_cast<DeferredChunk*>(memmgr_getmem_internal(g_sets[0], sizeof(DeferredChunk), 0));
    set->deferred.store(d, std::memory_order_release);
    return d;
}

/// Queues a block for its set's owner.
void defer(memmgr_poolset* set, void* p) {
    Deferred* d = deferredOf(set);
    Guard g(d->lock);
    DeferredChunk* c = d->head;
    if (c->count == kDeferredChunk) {
        auto* fresh =
            static_cast<DeferredChunk*>(memmgr_getmem_internal(g_sets[0], sizeof(DeferredChunk), 0));
        fresh->next = c;
        d->head = fresh;
        c = fresh;
    }
    c->blocks[c->count++] = p;
    d->pending.fetch_add(1, std::memory_order_release);
    g_pendingTotal.fetch_add(1, std::memory_order_release);
}

void slotFreeNow(void* p);

/// Frees a block without the owner check: only the owner drains, or anybody once locks are off.
void freeNow(void* p) {
    if (isSlotKind(kindByte(p)))
        slotFreeNow(p);
    else
        freeLargeBlock(p);
}

__attribute__((noinline)) void drain(Deferred* d) {
    Guard g(d->lock);
    if (d->draining) return;
    d->draining = true;
    for (;;) {
        DeferredChunk* c = d->head;
        while (c->count > 0) {
            void* p = c->blocks[--c->count];
            d->pending.fetch_sub(1, std::memory_order_relaxed);
            g_pendingTotal.fetch_sub(1, std::memory_order_relaxed);
            freeNow(p);
        }
        if (!c->next) break;
        d->head = c->next;
        memmgr_freemem(c);
    }
    d->draining = false;
}

inline void drainPending(memmgr_poolset* set) {
    if (g_pendingTotal.load(std::memory_order_acquire) == 0) return;
    Deferred* d = set->deferred.load(std::memory_order_acquire);
    if (__builtin_expect(d != nullptr, 0) && d->pending.load(std::memory_order_acquire) > 0) drain(d);
}

// --- pools --------------------------------------------------------------------------------------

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

/// Header cleared, page tag set, every slot free and chained in address order.
void formatPage(memmgr_pool* pool, PoolPage* page) {
    *page = PoolPage{};
    page->pool = pool;
    page->tag = kPageTag;
    const uint32_t step = pool->stride / 8;
    uint32_t offset = kPageHeader / 8;
    page->freeHead = pool->slotsPerPage ? static_cast<uint16_t>(offset) : 0;
    for (uint32_t k = 0; k < pool->slotsPerPage; ++k) {
        SlotHeader* h = slotAt(page, offset);
        const uint32_t next = k + 1 < pool->slotsPerPage ? offset + step : 0;
        h->hook = 0;
        h->kind = kFreeSlotTag;
        h->spare = 0;
        h->offset = static_cast<uint16_t>(next);
        offset = next;
    }
}

PoolPage* newPage(memmgr_pool* pool, bool soft, const char* function) {
    void* mem = largeAlloc(pool->set, (uint64_t{pool->pageSize} + 7) & ~uint64_t{7}, true);
    if (!mem) {
        if (soft) return nullptr;
        infoStop(function, "memmgr_getmem_internal() failed");
    }
    auto* page = static_cast<PoolPage*>(mem);
    formatPage(pool, page);
    return page;
}

void freePage(PoolPage* page) {
    freeLargeBlock(page);
}

memmgr_pool* newPool(memmgr_poolset* set, size_t slotSize, size_t pageDataSize, int flags, uint32_t owner) {
    const size_t data = pageDataSize ? pageDataSize : kDefaultPageData;
    const uint64_t slot = (uint64_t{slotSize} + 7) & ~uint64_t{7};
    if (slotSize > kMaxPageData || data > kMaxPageData || slot + 8 > data)
        infoStop("pool_create", "invalid page data size %zu for slots of %zu bytes", data, slotSize);
    auto* pool = static_cast<memmgr_pool*>(memmgr_getmem_internal(set, sizeof(memmgr_pool), 0));
    *pool = memmgr_pool{};
    pool->set = set;
    pool->owner = owner;
    pool->noLock = (flags & MEMMGR_NOLOCK) != 0;
    pool->noClear = (flags & MEMMGR_NOCLEAR) != 0;
    pool->slotSize = static_cast<uint32_t>(slot);
    pool->stride = static_cast<uint32_t>(slot + 8);
    pool->pageDataSize = static_cast<uint32_t>(data);
    pool->pageSize = static_cast<uint32_t>(data + kPageHeader);
    pool->slotsPerPage = static_cast<uint32_t>(data / pool->stride);
    if (g_locksMade && !(flags & (MEMMGR_OWNED | MEMMGR_NOLOCK))) {
        pool->lock = new (std::nothrow) thrMutex(1);
        if (!pool->lock) outOfMemory();
    }
    PoolPage* page = newPage(pool, false, "pool_create");
    pool->first = pool->boundary = page;
    pool->pageCount = 1;
    return pool;
}

#define VB_COLD __attribute__((noinline, cold))

/// The first page has no free slot: a page from the spare or the heap goes in front.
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

/// A page has just become full: it joins the full pages behind the boundary.
VB_COLD void slotPageFull(memmgr_pool* pool, PoolPage* page) {
    if (page == pool->boundary) {
        pool->boundary = page->prev;
    } else {
        unlinkPage(pool, page);
        linkPageAfter(pool, page, pool->boundary);
    }
}

inline void* slotGetCore(memmgr_pool* pool, bool soft, const char* function) {
    PoolPage* page = pool->first;
    if (__builtin_expect(page->freeHead == 0, 0)) {
        page = slotNewFirstPage(pool, soft, function);
        if (!page) return nullptr;
    }
    const uint16_t offset = page->freeHead;
    SlotHeader* h = slotAt(page, offset);
    page->freeHead = h->offset;
    h->offset = offset;
    h->kind = kUsedSlotTag;
    page->used += 1;
    if (__builtin_expect(page->freeHead == 0, 0)) slotPageFull(pool, page);
    void* p = h + 1;
    if (!pool->noClear) fillSlot(p, 0, pool->slotSize);
    h->hook = 0;
    return p;
}

VB_COLD void* slotGetLocked(memmgr_pool* pool, bool soft, const char* function) {
    Guard g(pool->lock);
    return slotGetCore(pool, soft, function);
}

inline void* slotGet(memmgr_pool* pool, bool soft, const char* function) {
    if (pool->lock && locksOn()) return slotGetLocked(pool, soft, function);
    return slotGetCore(pool, soft, function);
}

/// The page of a slot that is to be freed, after its checks.
inline PoolPage* slotPage(void* p, const char* function) {
    SlotHeader* h = static_cast<SlotHeader*>(p) - 1;
    if (h->kind != kUsedSlotTag) memmgr_fatal(function, "invalid password found in freed slot");
    auto* page = reinterpret_cast<PoolPage*>(reinterpret_cast<char*>(h) - h->offset * 8u);
    if (page->tag != kPageTag) memmgr_fatal(function, "invalid page password");
    return page;
}

/// A full page that keeps used slots becomes the last page with free slots.
VB_COLD void slotPageReopened(memmgr_pool* pool, PoolPage* page) {
    if (page != pool->boundary) {
        unlinkPage(pool, page);
        linkPageAfter(pool, page, pool->boundary);
    }
    pool->boundary = page;
}

/// A page has become empty.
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

inline void slotPutCore(memmgr_pool* pool, PoolPage* page, SlotHeader* h) {
    if (!pool->noClear) fillSlot(h + 1, 0xFF, pool->slotSize);
    if (__builtin_expect(page->freeHead == 0, 0) && page->used > 1) slotPageReopened(pool, page);
    const uint16_t own = h->offset;
    h->hook = 0;
    h->kind = kFreeSlotTag;
    h->offset = page->freeHead;
    page->freeHead = own;
    page->used -= 1;
    if (page->used != 0) return;
    // The only page with its last slot back and no spare: the common case of a quiet pool.
    if (pool->first == page && !page->next && !pool->spare && pool->boundary == page) return;
    slotPageEmptied(pool, page);
}

VB_COLD void slotPutLocked(memmgr_pool* pool, PoolPage* page, SlotHeader* h) {
    Guard g(pool->lock);
    slotPutCore(pool, page, h);
}

inline void slotPut(memmgr_pool* pool, PoolPage* page, SlotHeader* h) {
    if (pool->lock && locksOn())
        slotPutLocked(pool, page, h);
    else
        slotPutCore(pool, page, h);
}

void slotFreeNow(void* p) {
    PoolPage* page = slotPage(p, "pool_freemem");
    slotPut(page->pool, page, static_cast<SlotHeader*>(p) - 1);
}

/// Frees a slot, or queues it for its set's owner; answers the set when it was freed now.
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

inline memmgr_poolset* slotFree(void* p) {
    PoolPage* page = slotPage(p, "pool_freemem");
    if (locksOn()) return slotFreeLocksOn(p, page);
    memmgr_pool* pool = page->pool;
    slotPutCore(pool, page, static_cast<SlotHeader*>(p) - 1);
    return pool->set;
}

memmgr_pool* classPool(memmgr_poolset* set, uint64_t size) {
    const uint64_t c = (size + 7) >> 3;
    return c < set->classCount ? set->classes[c] : nullptr;
}

void checkPage(memmgr_pool* pool, PoolPage* page) {
    const uint32_t first = kPageHeader / 8;
    const uint32_t step = pool->stride / 8;
    const uint32_t end = first + pool->slotsPerPage * step;
    for (uint32_t offset = first; offset < end; offset += step) {
        SlotHeader* h = slotAt(page, offset);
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
        if (offset < first || offset >= end || (offset - first) % step != 0 || ++steps > pool->slotsPerPage)
            infoStop("pool statistics", "invalid slot id %d found in free slot", static_cast<int>(offset));
        SlotHeader* h = slotAt(page, offset);
        if (h->kind != kFreeSlotTag)
            infoStop("pool statistics", "slot id %d is on free list with bad password",
                     static_cast<int>(offset));
        offset = h->offset;
    }
}

void start() {
    memmgr_poolset* set0 = newSet(0, 0);
    set0->index = 0;
    g_sets[0] = set0;
    g_setCount.store(1);
    g_current.store(set0);
    // The locks: made once, taken only while the thread library says more than one thread runs.
    g_locksMade = true;
    g_globalLock = new (std::nothrow) thrMutex(1);
    if (!g_globalLock) {
        if (locksOn()) {
            dbg_printf("Unable to initialize memory manager locks.  Exiting.\n");
            exit_with_status(1);
            std::abort();
        }
        g_locksMade = false;
        g_started.store(true, std::memory_order_release);
        return;
    }
    for (int i = 0; i < g_setCount.load(); ++i) {
        memmgr_poolset* s = g_sets[i];
        if (s->owner == 0 && s->requestedNoLock == 0 && !s->lock) {
            s->lock = new (std::nothrow) thrMutex(1);
            if (!s->lock) outOfMemory();
            s->noLock = false;
        }
        for (uint32_t c = 0; c < s->classCount; ++c) {
            memmgr_pool* pool = s->classes[c];
            if (pool && !pool->lock && !s->noLock) {
                pool->lock = new (std::nothrow) thrMutex(1);
                if (!pool->lock) outOfMemory();
            }
        }
    }
    g_started.store(true, std::memory_order_release);
    memmgr_register_thread();
}

void ensureStarted() {
    if (!g_started.load(std::memory_order_acquire)) memmgr_init();
}

} // namespace

// --- internal interface -------------------------------------------------------------------------

namespace memmgr {

memmgr_poolset* SetAt(int index) {
    return index >= 0 && index < g_setCount.load() ? g_sets[index] : nullptr;
}
int SetCount() {
    return g_setCount.load();
}
memmgr_poolset* MainSet() {
    return g_main.load();
}
memmgr_poolset* CurrentSet() {
    return g_current.load();
}

void AddSizeClass(memmgr_poolset* set, size_t size) {
    const uint64_t c = (uint64_t{size} + 7) >> 3;
    const uint64_t slot = c * 8;
    if (c == 0 || slot + 8 > kClassPageLimit) return;
    Guard g(set->lock);
    if (c >= set->classCount) {
        auto* table = static_cast<memmgr_pool**>(std::calloc(c + 1, sizeof(memmgr_pool*)));
        if (!table) outOfMemory();
        if (set->classes) std::memcpy(table, set->classes, set->classCount * sizeof(memmgr_pool*));
        std::free(set->classes);
        set->classes = table;
        set->classCount = static_cast<uint32_t>(c + 1);
    }
    if (set->classes[c]) return;
    uint64_t data = 128 * slot;
    if (data > kClassPageLimit) data = kClassPageLimit / slot * slot;
    // A whole number of slot sizes may be short of one slot with its header: such a page would
    // hold no slot at all, so it gets room for one.
    if (data < slot + 8) data = slot + 8;
    const int flags = (set->owner ? MEMMGR_OWNED : 0) | (set->noLock ? MEMMGR_NOLOCK : 0) |
                      (set->noClear ? MEMMGR_NOCLEAR : 0);
    set->classes[c] = newPool(set, slot, data, flags, set->owner);
}

void CheckPool(memmgr_pool* pool) {
    Guard g(pool->lock);
    for (PoolPage* page = pool->first; page; page = page->next)
        checkPage(pool, page);
}

int32_t DeferredCount(memmgr_poolset* set) {
    Deferred* d = set->deferred.load(std::memory_order_acquire);
    return d ? d->pending.load() : 0;
}

} // namespace memmgr

// --- the flat interface -------------------------------------------------------------------------

extern "C" {

int memmgr_init(void) {
    std::call_once(g_startOnce, start);
    return 0;
}

void* memmgr_getmem_internal(memmgr_poolset* set, size_t n, int soft) {
    if (n == 0) return nullptr;
    if (!set) {
        ensureStarted();
        set = g_current.load(std::memory_order_acquire);
    }
    if (n > kMaxPayload) {
        if (soft) return nullptr;
        outOfMemory();
    }
    const uint64_t size = (uint64_t{n} + 7) & ~uint64_t{7};
    if (memmgr_pool* pool = classPool(set, size)) return slotGet(pool, soft != 0, "pool_getmem_static");
    return largeAlloc(set, size, soft != 0);
}

void* memmgr_getmem(size_t n) {
    return memmgr_getmem_internal(nullptr, n, 0);
}

void* memmgr_getmem_set(memmgr_poolset* set, size_t n) {
    return memmgr_getmem_internal(set, n, 0);
}

void memmgr_freemem(void* p) {
    if (!p) return;
    if (isSlotKind(kindByte(p))) {
        pool_freemem(p);
        return;
    }
    const uint32_t sw = sizeWord(p);
    memmgr_poolset* set = largeSet(p, sw, "memmgr_freemem");
    if (locksOn() && !set->lock && foreignOwner(set->owner)) {
        defer(set, p);
        return;
    }
    largeFreeNow(set, p, sw);
    drainPending(set);
}

void memmgr_freemem_ptr(void* blockVariable) {
    if (!blockVariable) return;
    void** var = static_cast<void**>(blockVariable);
    void* p = *var;
    *var = nullptr;
    memmgr_freemem(p);
}

void* memmgr_regetmem(void* p, size_t n) {
    if (n == 0) {
        memmgr_freemem(p);
        return nullptr;
    }
    if (!p) return memmgr_getmem(n);
    if (n > kMaxPayload) outOfMemory();
    const uint64_t size = (uint64_t{n} + 7) & ~uint64_t{7};
    const bool locks = locksOn();
    uint64_t old;
    memmgr_poolset* target;
    if (isSlotKind(kindByte(p))) {
        PoolPage* page = slotPage(p, "memmgr_regetmem");
        memmgr_pool* pool = page->pool;
        old = pool->slotSize;
        if (size == old) return p;
        const bool foreign = locks && (foreignOwner(pool->set->owner) || foreignOwner(pool->owner));
        target = foreign ? g_current.load() : pool->set;
    } else {
        const uint32_t sw = sizeWord(p);
        memmgr_poolset* set = largeSet(p, sw, "memmgr_regetmem");
        old = sw & ~7u;
        if (size == old) return p;
        const bool foreign = locks && foreignOwner(set->owner);
        if (!foreign && !classPool(set, size)) {
            // Resized in place on the heap, header included.
            const size_t header = (sw & 2u) ? sizeof(LargeHeader16) : sizeof(LargeHeader8);
            char* base = static_cast<char*>(std::realloc(static_cast<char*>(p) - header, size + header));
            if (!base) outOfMemory();
            char* q = base + header;
            const uint32_t word = static_cast<uint32_t>(size) | (sw & 2u);
            std::memcpy(q - 4, &word, sizeof word);
            if (size > old) std::memset(q + old, 0, size - old);
            Guard g(set->lock);
            set->payloadBytes += size - old; // modular: a shrink lowers the totals
            set->totalBytes += size - old;
            return q;
        }
        target = foreign ? g_current.load() : set;
    }
    char* q = static_cast<char*>(memmgr_getmem_internal(target, n, 0));
    std::memcpy(q, p, std::min(old, size));
    if (size > old && target->noClear) std::memset(q + old, 0, size - old);
    memmgr_freemem(p);
    return q;
}

size_t memmgr_getsize(const void* p) {
    if (!p) return 0;
    if (isSlotKind(kindByte(p))) {
        const SlotHeader* h = static_cast<const SlotHeader*>(p) - 1;
        const auto* page =
            reinterpret_cast<const PoolPage*>(reinterpret_cast<const char*>(h) - h->offset * 8u);
        return page->pool->slotSize;
    }
    return sizeWord(p) & ~7u;
}

memmgr_poolset* memmgr_getset(const void* p) {
    if (!p) return nullptr;
    if (isSlotKind(kindByte(p))) {
        const SlotHeader* h = static_cast<const SlotHeader*>(p) - 1;
        const auto* page =
            reinterpret_cast<const PoolPage*>(reinterpret_cast<const char*>(h) - h->offset * 8u);
        return page->pool->set;
    }
    const uint32_t sw = sizeWord(p);
    return (sw & 2u) ? (static_cast<const LargeHeader16*>(p) - 1)->set : g_main.load();
}

memmgr_pool* pool_create(size_t slotSize, size_t pageDataSize, int flags) {
    ensureStarted();
    return newPool(g_sets[0], slotSize, pageDataSize, flags,
                   (flags & MEMMGR_OWNED) ? self() : g_sets[0]->owner);
}

void* pool_getmem(memmgr_pool* pool) {
    return slotGet(pool, false, "pool_getmem");
}

void pool_freemem(void* slot) {
    if (memmgr_poolset* set = slotFree(slot)) drainPending(set);
}

void pool_reset(memmgr_pool* pool) {
    Guard g(pool->lock);
    if (pool->spare) {
        freePage(pool->spare);
        pool->spare = nullptr;
    }
    for (PoolPage* page = pool->first->next; page;) {
        PoolPage* next = page->next;
        freePage(page);
        page = next;
    }
    PoolPage* first = pool->first;
    if (!pool->noClear) std::memset(first, 0, pool->pageSize);
    formatPage(pool, first);
    pool->boundary = first;
    pool->pageCount = 1;
}

void memmgr_lock_switch(int countAboveBase) {
    const bool on = countAboveBase > 0;
    const bool was = g_locksOn.exchange(on, std::memory_order_acq_rel);
    if (!g_started.load(std::memory_order_acquire)) return;
    if (on) {
        g_current.store(g_sets[0]);
        return;
    }
    memmgr_poolset* mainSet = g_main.load();
    if (mainSet) g_current.store(mainSet);
    if (!was) return;
    for (int i = 1; i < g_setCount.load(); ++i) {
        if (g_sets[i] != mainSet) drainPending(g_sets[i]);
    }
}

int memmgr_nopool_mode(void) {
    return 0;
}

void memmgr_print_statistics(void) {
    ensureStarted();
    for (int i = 0; i < g_setCount.load(); ++i) {
        memmgr_poolset* set = g_sets[i];
        Guard g(set->lock);
        for (uint32_t c = 0; c < set->classCount; ++c) {
            if (set->classes[c]) CheckPool(set->classes[c]);
        }
    }
}

memmgr_poolset* memmgr_register_thread(void) {
    if (!g_locksMade) return nullptr;
    memmgr_poolset* set;
    {
        Guard g(g_globalLock);
        const int index = g_setCount.load();
        if (index >= kMaxSets) return nullptr;
        set = newSet(self(), MEMMGR_OWNED);
        set->index = index;
        g_sets[index] = set;
        g_setCount.store(index + 1, std::memory_order_release);
        if (!g_main.load() && thrThread_IsMainThread()) g_main.store(set);
    }
    memmgr_poolset* set0 = g_sets[0];
    Guard g(set0->lock);
    for (uint32_t c = 1; c < set0->classCount; ++c) {
        if (set0->classes[c]) AddSizeClass(set, c * 8);
    }
    return set;
}

void memmgr_get_statistics(memmgr_poolset* set, uint64_t* payloadBytes, uint64_t* totalBytes,
                           uint64_t* blocks) {
    if (!set) {
        ensureStarted();
        set = g_current.load();
    }
    Guard g(set->lock);
    if (payloadBytes) *payloadBytes = set->payloadBytes;
    if (totalBytes) *totalBytes = set->totalBytes;
    if (blocks) *blocks = set->blocks;
}

void memmgr_info(const char* function, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vinfo(function, format, ap);
    va_end(ap);
}

void memmgr_fatal(const char* function, const char* message) {
    dbg_printf("%s:  %s\n", function, message);
    stopProcess(__LINE__);
}

} // extern "C"
