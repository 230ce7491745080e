// The memory manager's flat interface: allocation, free and resize of every kind of block, pool
// creation, the lock switch, statistics and the manager's reports and stops.
#include "vbase/toolkit/memmgr.h"

#include "toolkit/memmgr_internal.h"
#include "toolkit/thrTlsSlot.h"

#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/thrlib.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace memmgr;

namespace {

// Serves allocation requests from a slot pool when the set has one for the rounded size, and from
// the run-time heap otherwise. Free, resize and size queries tell the two kinds apart by the
// block's own header. A null set means the current set and starts the manager on demand. While
// locks are on, a large block whose lockless set belongs to another thread is queued for that set
// instead of freed, and later drained. Fatal conditions end in a stop that does not return.
const char kSource[] = "basictk/baselib/runtime/memmgr";

std::once_flag g_startOnce;

/// The slot of each registered thread's own set; made by the first registration, never freed, as
/// the sets it names live on.
thrTlsSlot& threadSlot() {
    static thrTlsSlot* const slot = new thrTlsSlot;
    return *slot;
}

// The acquire load pairs with the release store in start(), so a thread that sees true also sees
// the sets and locks built before it.
void ensureStarted() {
    if (!g_started.load(std::memory_order_acquire)) memmgr_init();
}

} // namespace

namespace memmgr {

memmgr_poolset* ThreadSet() {
    return static_cast<memmgr_poolset*>(threadSlot().Get());
}

void stopProcess(int line) {
    _Abort("memory manager stop", kSource, line);
    // The abort hook may cancel the stop, but the manager's stop never returns to its caller.
    std::abort();
}

VB_PRINTF(2, 0) void vinfo(const char* function, const char* format, va_list ap) {
    char small[512];
    va_list copy;
    // The first formatting uses up its argument list, so it works on a copy and leaves the
    // original for a second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::vector<char> big;
    const char* text = small;
    // vsnprintf returns the length without the terminator: 511 characters still fit in the 512
    // bytes, while 512 need a buffer of 513.
    if (n >= static_cast<int>(sizeof small)) {
        big.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, ap);
        text = big.data();
    } else if (n < 0) {
        // When formatting fails, the raw format text is reported instead.
        text = format;
    }
    if (function)
        dbg_printf("%s: %s (MEMMGR_INFO)\n", function, text);
    else
        dbg_printf("%s (MEMMGR_INFO)\n", text);
}

void infoStop(const char* function, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vinfo(function, format, ap);
    va_end(ap);
    stopProcess(__LINE__);
}

void outOfMemory() {
    dbg_printf(" Serious error - out of virtual memory.\n");
    stopProcess(__LINE__);
}

} // namespace memmgr

// --- the flat interface -------------------------------------------------------------------------

extern "C" {

int memmgr_init(void) {
    // Threads that arrive together wait here until one of them has finished start().
    std::call_once(g_startOnce, start);
    return 0;
}

// A size of 0 gives null even for a hard request. With soft set, an oversized request gives null
// instead of stopping the process.
void* memmgr_getmem_internal(memmgr_poolset* set, size_t n, int soft) {
    if (n == 0) return nullptr;
    if (!set) {
        ensureStarted();
        set = g_current.load(std::memory_order_acquire);
    }
    // Tested before rounding up, since a size near the top of the range could wrap to a small one.
    if (n > kMaxPayload) {
        if (soft) return nullptr;
        outOfMemory();
    }
    const uint64_t size = RoundToUnit(n);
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
    if (IsSlotKind(KindByte(p))) {
        pool_freemem(p);
        return;
    }
    const uint32_t sw = SizeWord(p);
    memmgr_poolset* set = largeSet(p, sw, "memmgr_freemem");
    // A set with a lock can be changed from another thread, so its block is freed at once. A
    // lockless set may be touched by its owner alone, and a foreign free has to wait in its queue.
    if (locksOn() && !set->lock && foreignOwner(set->owner)) {
        defer(set, p);
        return;
    }
    largeFreeNow(set, p, sw);
    // A free in the set is also the moment to release what other threads queued for it.
    drainPending(set);
}

void memmgr_freemem_ptr(void* blockVariable) {
    if (!blockVariable) return;
    void** var = static_cast<void**>(blockVariable);
    void* p = *var;
    *var = nullptr;
    // The variable is cleared before the free, so it no longer names the block while the block is
    // being released.
    memmgr_freemem(p);
}

// A null block allocates and a size of 0 frees and returns null. Sizes are compared after
// rounding, so a change within the same unit returns the same block. Otherwise the block may move,
// and the old pointer must not be used again.
void* memmgr_regetmem(void* p, size_t n) {
    if (n == 0) {
        memmgr_freemem(p);
        return nullptr;
    }
    if (!p) return memmgr_getmem(n);
    if (n > kMaxPayload) outOfMemory();
    const uint64_t size = RoundToUnit(n);
    const bool locks = locksOn();
    uint64_t old;
    memmgr_poolset* target;
    if (IsSlotKind(KindByte(p))) {
        PoolPage* page = slotPage(p, "memmgr_regetmem");
        memmgr_pool* pool = page->pool;
        old = pool->slotSize;
        if (size == old) return p;
        // A slot counts as foreign when either its set or its pool has another owner. The
        // replacement then comes from the current set, so the other thread's set is not allocated
        // from.
        const bool foreign = locks && (foreignOwner(pool->set->owner) || foreignOwner(pool->owner));
        target = foreign ? g_current.load() : pool->set;
    } else {
        const uint32_t sw = SizeWord(p);
        memmgr_poolset* set = largeSet(p, sw, "memmgr_regetmem");
        old = sw & ~kSizeWordLowBits;
        if (size == old) return p;
        const bool foreign = locks && foreignOwner(set->owner);
        // The heap block is resized directly only when its set may be used here and the new size
        // still has no pool class. A large block shrunk to a pooled size moves into a slot
        // instead.
        if (!foreign && !classPool(set, size)) {
            // Resized in place on the heap, header included.
            const size_t header = (sw & kSizeWordSetFlag) ? sizeof(LargeHeader16) : sizeof(LargeHeader8);
            char* base = static_cast<char*>(std::realloc(static_cast<char*>(p) - header, size + header));
            if (!base) outOfMemory();
            char* q = base + header;
            // The set flag is kept, because it tells later calls which header length precedes the
            // payload. The word occupies the last four bytes before the payload.
            const uint32_t word = static_cast<uint32_t>(size) | (sw & kSizeWordSetFlag);
            std::memcpy(q - 4, &word, sizeof word);
            // realloc leaves the added bytes undefined, so they are zeroed here whatever the set's
            // noClear setting.
            if (size > old) std::memset(q + old, 0, size - old);
            Locked g(set->lock);
            // The header length is unchanged, so both totals move by the same amount. For example,
            // going from 4096 to 1024 adds the wrapped value of -3072, which lowers each by 3072.
            set->payloadBytes += size - old; // modular: a shrink lowers the totals
            set->totalBytes += size - old;
            return q;
        }
        target = foreign ? g_current.load() : set;
    }
    char* q = static_cast<char*>(memmgr_getmem_internal(target, n, 0));
    std::memcpy(q, p, std::min(old, size));
    // A set that clears is relied on to hand out zeroed memory, so the tail needs zeroing by hand
    // only with noClear.
    if (size > old && target->noClear) std::memset(q + old, 0, size - old);
    // Freed after the copy, through the ordinary path, so a foreign large block is queued when its
    // set has no lock.
    memmgr_freemem(p);
    return q;
}

size_t memmgr_getsize(const void* p) {
    return p ? BlockSize(p) : 0;
}

memmgr_poolset* memmgr_getset(const void* p) {
    if (!p) return nullptr;
    if (IsSlotKind(KindByte(p))) return PageOfSlot(static_cast<const SlotHeader*>(p) - 1)->pool->set;
    // A large block without the flag has no set pointer in its header; it belongs to the main set.
    return (SizeWord(p) & kSizeWordSetFlag) ? (static_cast<const LargeHeader16*>(p) - 1)->set : g_main.load();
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
    // A non-null result names the set whose queued frees are to be drained now.
    if (memmgr_poolset* set = slotFree(slot)) drainPending(set);
}

// Returns the pool to one empty page. Every slot handed out earlier becomes invalid, so callers
// must have dropped them all.
void pool_reset(memmgr_pool* pool) {
    Locked g(pool->lock);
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
    // The zeroing covers the page header too, so the next links must be walked before it and the
    // page formatted after it.
    if (!pool->noClear) std::memset(first, 0, pool->pageSize);
    formatPage(pool, first);
    pool->boundary = first;
    pool->pageCount = 1;
}

// With locks on, requests that name no set go to shared set 0; with locks off, they go to the main
// set once there is one.
void memmgr_lock_switch(int countAboveBase) {
    const bool on = countAboveBase > 0;
    const bool was = g_locksOn.exchange(on, std::memory_order_acq_rel);
    // Before the start there are no sets to switch, so just the flag is recorded.
    if (!g_started.load(std::memory_order_acquire)) return;
    if (on) {
        g_current.store(g_sets[0]);
        return;
    }
    memmgr_poolset* mainSet = g_main.load();
    if (mainSet) g_current.store(mainSet);
    // Queues are emptied on a change from on to off, not on a repeated off.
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
        Locked g(set->lock);
        // The set's lock is held while its size-class pools are checked; classes without a pool
        // are skipped.
        for (uint32_t c = 0; c < set->classCount; ++c) {
            if (set->classes[c]) CheckPool(set->classes[c]);
        }
    }
}

memmgr_poolset* memmgr_register_thread(void) {
    if (!g_locksMade) return nullptr;
    memmgr_poolset* set;
    {
        Locked g(g_globalLock);
        const int index = g_setCount.load();
        // Sets are not removed from the table here, so each registration uses up one entry for
        // good, and a full table gives null.
        if (index >= kMaxSets) return nullptr;
        set = newSet(self(), MEMMGR_OWNED);
        set->index = index;
        g_sets[index] = set;
        // The entry is written before the count is raised with release order, so a reader that
        // acquires the new count finds the set in place.
        g_setCount.store(index + 1, std::memory_order_release);
        if (!g_main.load() && thrThread_IsMainThread()) g_main.store(set);
    }
    threadSlot().Set(set);
    memmgr_poolset* set0 = g_sets[0];
    Locked g(set0->lock);
    // The new set gets the same size classes as set 0. The index times kUnit is the slot size, so
    // class 3 serves 3 * kUnit bytes; index 0 would mean size 0 and is skipped.
    for (uint32_t c = 1; c < set0->classCount; ++c) {
        if (set0->classes[c]) AddSizeClass(set, c * kUnit);
    }
    return set;
}

void memmgr_get_statistics(memmgr_poolset* set, uint64_t* payloadBytes, uint64_t* totalBytes,
                           uint64_t* blocks) {
    if (!set) {
        ensureStarted();
        set = g_current.load();
    }
    // The three numbers are read under one lock, so they belong to the same moment. Each output
    // pointer may be null.
    Locked g(set->lock);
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
