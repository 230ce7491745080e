// The memory manager's large blocks on the run-time heap, its pool sets, and the deferred frees of
// blocks that one thread frees in a set that another thread owns.
#include "toolkit/memmgr_internal.h"

#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrlib.h"

#include <cstdlib>
#include <new>

namespace memmgr {

// Builds the pool sets, keeps large blocks on the run-time heap behind a small header, and queues
// frees that a set's owner must carry out. start() makes set 0 first, then the locks, then
// registers the calling thread. A large block's size word says whether its header names the set;
// without that flag the block belongs to the main set. Queued blocks sit in a chain of chunks per
// set, filled by defer and emptied by drain, with counts kept per set and in total.
memmgr_poolset* g_sets[kMaxSets];
std::atomic<int> g_setCount{0};
std::atomic<bool> g_started{false};
bool g_locksMade = false;
thrMutex* g_globalLock = nullptr;
std::atomic<bool> g_locksOn{false};
std::atomic<memmgr_poolset*> g_current{nullptr};
std::atomic<memmgr_poolset*> g_main{nullptr};
std::atomic<int64_t> g_pendingTotal{0};

// --- large blocks -------------------------------------------------------------------------------

memmgr_poolset* largeSet(const void* p, uint32_t sw, const char* function) {
    // Sizes are multiples of the unit, so their low bits are free for flags. A low bit other than
    // the set flag means the word was not written by largeAlloc.
    if ((sw & kSizeWordLowBits & ~kSizeWordSetFlag) != 0) memmgr_fatal(function, "invalid block");
    memmgr_poolset* set =
        (sw & kSizeWordSetFlag) ? (static_cast<const LargeHeader16*>(p) - 1)->set : g_main.load();
    if (!set) memmgr_fatal(function, "invalid block");
    return set;
}

void* largeAlloc(memmgr_poolset* set, uint64_t size, bool soft, bool clear) {
    // Main-set blocks use the shorter header without a set pointer. This works because the main
    // set, once chosen, is not replaced; blocks made before that carry the longer header.
    const bool inMain = set == g_main.load(std::memory_order_relaxed);
    const size_t header = inMain ? sizeof(LargeHeader8) : sizeof(LargeHeader16);
    if (size > kMaxPayload) {
        if (soft) return nullptr;
        outOfMemory();
    }
    const size_t total = static_cast<size_t>(size) + header;
    // The set's noClear wins over the clear argument: zeroed memory needs clear true and noClear
    // false.
    char* base = static_cast<char*>(clear && !set->noClear ? std::calloc(1, total) : std::malloc(total));
    if (!base) {
        if (soft) return nullptr;
        outOfMemory();
    }
    if (inMain) {
        auto* h = reinterpret_cast<LargeHeader8*>(base);
        h->hook = 0;
        // The size must already be rounded to the unit, or its low bits would be read back as
        // flags.
        h->size = static_cast<uint32_t>(size);
    } else {
        auto* h = reinterpret_cast<LargeHeader16*>(base);
        h->set = set;
        h->hook = 0;
        h->size = static_cast<uint32_t>(size) | kSizeWordSetFlag;
    }
    // Just the counters need the lock; the heap call is made outside it.
    Locked g(set->lock);
    set->payloadBytes += size;
    set->totalBytes += total;
    set->blocks += 1;
    return base + header;
}

void largeFreeNow(memmgr_poolset* set, void* p, uint32_t sw, bool poison) {
    // The size word is passed in, as poisoning overwrites the header along with the payload.
    const size_t size = sw & ~kSizeWordLowBits;
    const size_t header = (sw & kSizeWordSetFlag) ? sizeof(LargeHeader16) : sizeof(LargeHeader8);
    {
        Locked g(set->lock);
        set->payloadBytes -= size;
        set->totalBytes -= size + header;
        set->blocks -= 1;
    }
    char* base = static_cast<char*>(p) - header;
    if (poison) std::memset(base, 0xFF, size + header);
    std::free(base);
}

void freeLargeBlock(void* p, bool poison) {
    uint32_t sw = SizeWord(p);
    largeFreeNow(largeSet(p, sw, "memmgr_freemem"), p, sw, poison);
}

// --- sets ---------------------------------------------------------------------------------------

memmgr_poolset* newSet(uint32_t owner, int flags) {
    void* mem = std::calloc(1, sizeof(memmgr_poolset));
    if (!mem) outOfMemory();
    auto* s = new (mem) memmgr_poolset{};
    s->owner = owner;
    s->requestedNoLock = flags & (MEMMGR_OWNED | MEMMGR_NOLOCK);
    // A set made before the locks exist has to start without one. Set 0 is such a set, and start()
    // gives it a lock later; requestedNoLock keeps it apart from sets that asked for none.
    s->noLock = !g_locksMade || s->requestedNoLock != 0;
    s->noClear = (flags & MEMMGR_NOCLEAR) != 0;
    if (!s->noLock) {
        s->lock = new (std::nothrow) thrMutex(1);
        if (!s->lock) outOfMemory();
    }
    return s;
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
        // Without the global lock the manager can still serve a single thread, so it goes on with
        // locks marked as not made. If locking is already in force, the process ends.
        if (locksOn()) {
            dbg_printf("Unable to initialize memory manager locks.  Exiting.\n");
            exit_with_status(1);
            std::abort();
        }
        g_locksMade = false;
        g_started.store(true, std::memory_order_release);
        return;
    }
    // Fits locks to sets and pools that were made while g_locksMade was still false, leaving out
    // sets that asked for none.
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
    // Set before the registration, so a start check made inside it does not enter the call_once
    // that is still running.
    g_started.store(true, std::memory_order_release);
    memmgr_register_thread();
}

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

// --- deferred frees -----------------------------------------------------------------------------

namespace {

Deferred* deferredOf(memmgr_poolset* set) {
    Deferred* d = set->deferred.load(std::memory_order_acquire);
    if (d) return d;
    Locked g(g_globalLock);
    // Looked up again under the lock, because another thread may have built the queue between the
    // first look and here.
    d = set->deferred.load(std::memory_order_acquire);
    if (d) return d;
    // The queue and its chunks come from set 0, which has no single owner and can serve whichever
    // thread is freeing.
    d = new (memmgr_getmem_internal(g_sets[0], sizeof(Deferred), 0)) Deferred{};
    d->lock = new (std::nothrow) thrMutex(1);
    if (!d->lock) outOfMemory();
    // No constructor runs for a chunk: count and next are zero because set 0 clears its memory.
    d->head = static_cast<DeferredChunk*>(memmgr_getmem_internal(g_sets[0], sizeof(DeferredChunk), 0));
    // Published last, with release order, so a thread that sees the pointer finds the lock and
    // first chunk ready.
    set->deferred.store(d, std::memory_order_release);
    return d;
}

/// Frees a block without the owner check: only the owner drains, or anybody once locks are off.
void freeNow(void* p) {
    if (IsSlotKind(KindByte(p)))
        slotFreeNow(p);
    else
        freeLargeBlock(p);
}

} // namespace

void defer(memmgr_poolset* set, void* p) {
    Deferred* d = deferredOf(set);
    Locked g(d->lock);
    DeferredChunk* c = d->head;
    // A full chunk is pushed behind a new one, so the head is the chunk with room. If a chunk held
    // 2 blocks, the third would start a new head whose next is the full chunk.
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

__attribute__((noinline)) void drain(Deferred* d) {
    Locked g(d->lock);
    // If freeing a block leads back to this queue, the inner call returns here and the outer loop
    // finishes the work.
    if (d->draining) return;
    d->draining = true;
    for (;;) {
        DeferredChunk* c = d->head;
        while (c->count > 0) {
            // The entry is taken off before the block is freed, so it cannot be freed twice.
            // Blocks leave in reverse order, newest first.
            void* p = c->blocks[--c->count];
            d->pending.fetch_sub(1, std::memory_order_relaxed);
            g_pendingTotal.fetch_sub(1, std::memory_order_relaxed);
            freeNow(p);
        }
        // The last chunk stays even when empty, since defer uses the head without a null check.
        if (!c->next) break;
        // The chunk is unlinked before its memory is given back to set 0.
        d->head = c->next;
        memmgr_freemem(c);
    }
    d->draining = false;
}

int32_t DeferredCount(memmgr_poolset* set) {
    // A set for which nothing was ever queued has no queue, and counts as 0.
    Deferred* d = set->deferred.load(std::memory_order_acquire);
    return d ? d->pending.load() : 0;
}

} // namespace memmgr
