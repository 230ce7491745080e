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

/// Payload sizes and slot offsets count in units of 8 bytes, the alignment of every block.
constexpr uint32_t kUnit = 8;
/// The low bits of a large block's size word: 000 for the 8-byte header of the main set, or the
/// set-pointer flag 010 for the 16-byte header that names the set.
constexpr uint32_t kSizeWordLowBits = kUnit - 1;
constexpr uint32_t kSizeWordSetFlag = 2;

/// Page data of a pool made without a page size.
constexpr size_t kDefaultPageData = 65435;
/// The largest page data of a size-class pool.
constexpr size_t kClassPageLimit = 65500;
/// Slots on the page of a size-class pool, where the page limit allows.
constexpr uint64_t kClassSlotsPerPage = 128;
constexpr int kMaxSets = 64;
/// Blocks one chunk of a deferred-free queue holds.
constexpr int kDeferredChunk = 64;
/// The largest payload a 32-bit size word records (a multiple of 8; bit 1 is the set-pointer flag).
constexpr uint64_t kMaxPayload = 0xFFFFFFF8u;

/// A size rounded up to whole units.
constexpr uint64_t RoundToUnit(uint64_t n) {
    return (n + kUnit - 1) & ~uint64_t{kUnit - 1};
}
/// The size class of n bytes: the index of its pool in a set's size-class table.
constexpr uint64_t SizeClassOf(uint64_t n) {
    return (n + kUnit - 1) / kUnit;
}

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
constexpr size_t kMaxPageData = size_t{UINT16_MAX} * kUnit - kPageHeader;

/// The page that holds a slot: a used slot's header records its own offset in the page.
inline PoolPage* PageOfSlot(SlotHeader* h) {
    return reinterpret_cast<PoolPage*>(reinterpret_cast<char*>(h) - size_t{h->offset} * kUnit);
}
inline const PoolPage* PageOfSlot(const SlotHeader* h) {
    return PageOfSlot(const_cast<SlotHeader*>(h));
}
/// The slot header at a unit offset of a page.
inline SlotHeader* SlotAt(PoolPage* page, uint32_t offset) {
    return reinterpret_cast<SlotHeader*>(reinterpret_cast<char*>(page) + size_t{offset} * kUnit);
}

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
    /// The fills of a slot handed out (zeros) and given back (0xFF); null when the pool does not clear.
    void (*clearSlot)(void* payload, uint32_t size);
    void (*poisonSlot)(void* payload, uint32_t size);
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

/// The size word of a large block: the 4 bytes right before its payload.
inline uint32_t SizeWord(const void* p) {
    uint32_t word;
    __builtin_memcpy(&word, static_cast<const char*>(p) - sizeof word, sizeof word);
    return word;
}

/// The kind byte of any block: the low byte of a large block's size word, or a slot's kind tag.
inline uint8_t KindByte(const void* p) {
    return *(static_cast<const uint8_t*>(p) - sizeof(uint32_t));
}

inline bool IsSlotKind(uint8_t kind) {
    return kind == kUsedSlotTag || kind == kFreeSlotTag;
}

/// The payload size of a block, as memmgr_getsize answers it, for the array code's hot paths.
inline size_t BlockSize(const void* p) {
    if (IsSlotKind(KindByte(p))) return PageOfSlot(static_cast<const SlotHeader*>(p) - 1)->pool->slotSize;
    return SizeWord(p) & ~kSizeWordLowBits;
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
/// The set that memmgr_register_thread made for the calling thread, or null.
memmgr_poolset* ThreadSet();

} // namespace memmgr
