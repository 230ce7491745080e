/// \file
/// What the memory manager's three sources share: the process-wide state, the stop paths, and the
/// operations on large blocks, sets and pool slots. memmgr_blocks.cpp holds large blocks, sets and the
/// deferred frees; memmgr_pool.cpp pool pages and slots; memmgr.cpp the flat interface. The slot
/// paths that every allocation and free runs are inline here, so that the flat interface keeps them
/// without a call.
#pragma once

#include "toolkit/memmgr_impl.h"
#include "toolkit/thrOptionalLock.h"

#include "platform/thread.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

#define VB_COLD __attribute__((noinline, cold))

namespace memmgr {

// --- process-wide state (memmgr_blocks.cpp); every object is constant-initialised -----------------

extern memmgr_poolset* g_sets[kMaxSets];
extern std::atomic<int> g_setCount;
extern std::atomic<bool> g_started;
extern bool g_locksMade;
extern thrMutex* g_globalLock;
extern std::atomic<bool> g_locksOn;
extern std::atomic<memmgr_poolset*> g_current;
extern std::atomic<memmgr_poolset*> g_main;
/// Blocks queued in all sets: while 0, a free has no queue to look at.
extern std::atomic<int64_t> g_pendingTotal;

inline bool locksOn() {
    return g_locksOn.load(std::memory_order_acquire);
}

/// Holds a lock of the manager while the manager's locks are on.
class Locked : thrOptionalLock<thrMutex> {
public:
    explicit Locked(thrMutex* m) : thrOptionalLock(m, locksOn()) {}
};

inline uint32_t self() {
    return vbp::CurrentThreadId();
}

/// Whether a set is owned by a thread other than the caller (asked only while locks are on).
inline bool foreignOwner(uint32_t owner) {
    return owner != 0 && owner != self();
}

// --- stop paths (memmgr.cpp) -------------------------------------------------------------------

/// The manager's stop; it never returns to its caller, even when the abort hook cancels the stop.
[[noreturn]] void stopProcess(int line);
/// Writes a memmgr_info report.
VB_PRINTF(2, 0) void vinfo(const char* function, const char* format, va_list ap);
/// A memmgr_info report that stops the process.
[[noreturn]] VB_PRINTF(2, 3) void infoStop(const char* function, const char* format, ...);
[[noreturn]] void outOfMemory();

// --- large blocks, sets and deferred frees (memmgr_blocks.cpp) -----------------------------------

/// The set of a large block, after checking that its size word is one.
memmgr_poolset* largeSet(const void* p, uint32_t sizeWord, const char* function);
/// A large block of `size` bytes (already whole units) in the set, zero-filled when `clear` and the
/// set clears; null on failure when soft.
void* largeAlloc(memmgr_poolset* set, uint64_t size, bool soft, bool clear = true);
/// Frees a large block at once: statistics lowered, the whole block poisoned with 0xFF when asked.
void largeFreeNow(memmgr_poolset* set, void* p, uint32_t sizeWord, bool poison = true);
void freeLargeBlock(void* p, bool poison = true);
memmgr_poolset* newSet(uint32_t owner, int flags);
/// Queues a block for its set's owner.
void defer(memmgr_poolset* set, void* p);
/// Frees the blocks queued for a set.
void drain(Deferred* d);
/// Makes set 0 and the locks, and registers the calling thread: once per process.
void start();

inline void drainPending(memmgr_poolset* set) {
    if (g_pendingTotal.load(std::memory_order_acquire) == 0) return;
    Deferred* d = set->deferred.load(std::memory_order_acquire);
    if (__builtin_expect(d != nullptr, 0) && d->pending.load(std::memory_order_acquire) > 0) drain(d);
}

// --- pool pages and slots (memmgr_pool.cpp) ------------------------------------------------------

memmgr_pool* newPool(memmgr_poolset* set, size_t slotSize, size_t pageDataSize, int flags, uint32_t owner);
/// Header cleared, page tag set, every slot free and chained in address order.
void formatPage(memmgr_pool* pool, PoolPage* page);
void freePage(PoolPage* page);
/// The first page has no free slot: a page from the spare or the heap goes in front.
VB_COLD PoolPage* slotNewFirstPage(memmgr_pool* pool, bool soft, const char* function);
/// A page has just become full: it joins the full pages behind the boundary.
VB_COLD void slotPageFull(memmgr_pool* pool, PoolPage* page);
VB_COLD void* slotGetLocked(memmgr_pool* pool, bool soft, const char* function);
/// A full page that keeps used slots becomes the last page with free slots.
VB_COLD void slotPageReopened(memmgr_pool* pool, PoolPage* page);
/// A page has become empty.
VB_COLD void slotPageEmptied(memmgr_pool* pool, PoolPage* page);
VB_COLD void slotPutLocked(memmgr_pool* pool, PoolPage* page, SlotHeader* h);
/// Frees a slot, or queues it for its set's owner; answers the set when it was freed now.
VB_COLD memmgr_poolset* slotFreeLocksOn(void* p, PoolPage* page);
/// Frees a slot without the owner check.
void slotFreeNow(void* p);

/// Fills a slot's payload with the pool's byte: chosen once per pool, for its slot size.
using SlotFill = void (*)(void* payload, uint32_t size);
/// The fill of slots of `size` bytes (whole units) with zeros (poison false) or 0xFF: constant-size
/// stores up to 512 bytes, which is much of what makes a slot cheaper than a heap block.
SlotFill slotFillFor(uint32_t size, bool poison);
/// The same with 32-byte stores (wide, for processors with AVX2) or 16-byte ones.
SlotFill slotFillFor(uint32_t size, bool poison, bool wide);

inline void* slotGetCore(memmgr_pool* pool, bool soft, const char* function) {
    PoolPage* page = pool->first;
    if (__builtin_expect(page->freeHead == 0, 0)) {
        page = slotNewFirstPage(pool, soft, function);
        if (!page) return nullptr;
    }
    const uint16_t offset = page->freeHead;
    SlotHeader* h = SlotAt(page, offset);
    page->freeHead = h->offset;
    h->offset = offset;
    h->kind = kUsedSlotTag;
    page->used += 1;
    if (__builtin_expect(page->freeHead == 0, 0)) slotPageFull(pool, page);
    void* p = h + 1;
    if (pool->clearSlot) pool->clearSlot(p, pool->slotSize);
    h->hook = 0;
    return p;
}

inline void* slotGet(memmgr_pool* pool, bool soft, const char* function) {
    if (pool->lock && locksOn()) return slotGetLocked(pool, soft, function);
    return slotGetCore(pool, soft, function);
}

/// The page of a slot that is to be freed, after its checks.
inline PoolPage* slotPage(void* p, const char* function) {
    SlotHeader* h = static_cast<SlotHeader*>(p) - 1;
    if (h->kind != kUsedSlotTag) memmgr_fatal(function, "invalid password found in freed slot");
    PoolPage* page = PageOfSlot(h);
    if (page->tag != kPageTag) memmgr_fatal(function, "invalid page password");
    return page;
}

inline void slotPutCore(memmgr_pool* pool, PoolPage* page, SlotHeader* h) {
    if (pool->poisonSlot) pool->poisonSlot(h + 1, pool->slotSize);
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

inline void slotPut(memmgr_pool* pool, PoolPage* page, SlotHeader* h) {
    if (pool->lock && locksOn())
        slotPutLocked(pool, page, h);
    else
        slotPutCore(pool, page, h);
}

inline memmgr_poolset* slotFree(void* p) {
    PoolPage* page = slotPage(p, "pool_freemem");
    if (locksOn()) return slotFreeLocksOn(p, page);
    memmgr_pool* pool = page->pool;
    slotPutCore(pool, page, static_cast<SlotHeader*>(p) - 1);
    return pool->set;
}

/// The set's size-class pool for a size of whole units, or null.
inline memmgr_pool* classPool(memmgr_poolset* set, uint64_t size) {
    const uint64_t c = SizeClassOf(size);
    return c < set->classCount ? set->classes[c] : nullptr;
}

} // namespace memmgr
