/// \file
/// The memory manager's records and block headers, shared by its source and its tests.
///
/// Layouts on 64-bit: a large block of the main set has the 8-byte header {hook, size}; a large
/// block of any other set the 16-byte header {set pointer, hook, size | 2}; a pool slot the 8-byte
/// header {hook, kind tag, spare byte, slot offset}. In each the byte 4 bytes before the payload is
/// the kind byte: the low byte of a large block's size word (whose low three bits are 000 or 010), or
/// a slot's kind tag (whose low three bits are 101, so it can never be taken for a size).
#pragma once

#include "vbase/toolkit/memmgr.h"

#include <atomic>
#include <cstdint>

class thrMutex;

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the kind byte is the low byte of the size word");

namespace memmgr {

constexpr uint8_t kUsedSlotTag = 0xA5;
constexpr uint8_t kFreeSlotTag = 0x5D;
constexpr uint16_t kPageTag = 0x9A3C;

constexpr size_t kDefaultPageData = 65435;
constexpr size_t kClassPageLimit = 65500;
constexpr int kMaxSets = 64;
constexpr int kDeferredChunk = 64;
/// The largest payload a 32-bit size word records (a multiple of 8; bit 1 is the set-pointer flag).
constexpr uint64_t kMaxPayload = 0xFFFFFFF8u;

struct LargeHeader8 {
    uint32_t hook;
    uint32_t size;
};

struct LargeHeader16 {
    memmgr_poolset* set;
    uint32_t hook;
    uint32_t size; // payload size | 2
};

struct SlotHeader {
    uint32_t hook;
    uint8_t kind;
    uint8_t spare;
    uint16_t offset; // in 8-byte units: own offset when used, next free slot when free (0 ends)
};

/// A pool page: this header, then the slots from offset 4 (32 bytes) on.
struct PoolPage {
    memmgr_pool* pool;
    PoolPage* prev;
    PoolPage* next;
    uint16_t freeHead;
    uint16_t used;
    uint16_t tag;
    uint16_t spare;
};
constexpr size_t kPageHeader = sizeof(PoolPage);
static_assert(kPageHeader == 32);
/// Slot offsets are 16-bit in 8-byte units: every slot header must start below 65535 * 8.
constexpr size_t kMaxPageData = 65535u * 8u - kPageHeader;

struct DeferredChunk {
    void* blocks[kDeferredChunk];
    int32_t count;
    DeferredChunk* next;
};

/// Blocks freed by other threads into an owned set, waiting for the owner.
struct Deferred {
    thrMutex* lock;
    DeferredChunk* head;
    bool draining;
    std::atomic<int32_t> pending;
};

} // namespace memmgr

struct memmgr_pool {
    memmgr::PoolPage* first;
    memmgr::PoolPage* boundary; // last page that still has free slots; null when all are full
    memmgr::PoolPage* spare;
    memmgr_poolset* set;
    uint32_t owner;
    thrMutex* lock;
    bool noLock;
    bool noClear;
    uint32_t pageCount;
    uint32_t slotSize;
    uint32_t stride;
    uint32_t pageDataSize;
    uint32_t pageSize;
    uint32_t slotsPerPage;
};

struct memmgr_poolset {
    uint32_t owner; // 0 for a shared set
    thrMutex* lock;
    bool noLock;
    int requestedNoLock;
    std::atomic<memmgr::Deferred*> deferred;
    memmgr_pool** classes; // indexed by (size + 7) >> 3
    uint32_t classCount;
    bool noClear;
    uint64_t payloadBytes;
    uint64_t totalBytes;
    uint64_t blocks;
    int index;
};

namespace memmgr {

/// The payload size of a block, as memmgr_getsize answers it, for the array code's hot paths.
inline size_t BlockSize(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    if (b[-4] == kUsedSlotTag || b[-4] == kFreeSlotTag) {
        const auto* h = static_cast<const SlotHeader*>(p) - 1;
        return reinterpret_cast<const PoolPage*>(reinterpret_cast<const char*>(h) - h->offset * 8u)
            ->pool->slotSize;
    }
    uint32_t word;
    __builtin_memcpy(&word, b - 4, sizeof word);
    return word & ~7u;
}

/// Set 0, the main set, the current set and the number of sets (for tests and the statistics).
memmgr_poolset* SetAt(int index);
int SetCount();
memmgr_poolset* MainSet();
memmgr_poolset* CurrentSet();
/// Adds the size class of `size` bytes to a set (a pool of slots of that class).
void AddSizeClass(memmgr_poolset* set, size_t size);
/// The pool check of memmgr_print_statistics on one pool.
void CheckPool(memmgr_pool* pool);
/// Blocks queued for the set's owner.
int32_t DeferredCount(memmgr_poolset* set);

} // namespace memmgr
