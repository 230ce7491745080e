/// \file
/// The string-keyed open-addressing hash table under the object model's dictionaries.
///
/// A `cipbdict` keeps an array of entries, each a key pointer followed by a value of fixed size.
/// A null key pointer marks a slot never used, the value 1 a slot whose entry was removed, any
/// other value a live entry whose key is the table's own copy of the caller's key. The capacity is
/// 0 or a power of two from 32 up; the table doubles when a new key finds it more than 90 % full
/// and halves after a removal leaves fewer than 35 % of its slots live. The hash, the probe step and
/// the reinsertion order are fixed, so callers that walk the slots see a fixed order of entries.
/// The owner supplies the entry layout and a table of four entry operations for its values.
///
/// The fixed hash takes few distinct values on keys that differ only in their last characters
/// ("key/1", "key/2", ...), so its probe chains grow with the table. Look-ups therefore go through a
/// private side index instead: a linear-probing table of {strong hash, slot} pairs, twice the slot
/// capacity (so at most half full), kept in step with every insertion, removal, rehash and clear.
/// Placing a new key still walks the fixed probe sequence, testing only for free slots; a small
/// cache, made the first time a walk is long, remembers for a probe sequence (home slot and step)
/// how many of its probes are taken, so that keys sharing one sequence do not each walk it from
/// the start. Any freed slot makes the remembered counts stale; a rehash drops them.
#pragma once

#include "vbase/export.h"

#include <cstddef>
#include <cstdint>

class cipbdict;
class xstring;

/// The entry operations of a table's owner.
struct cipbdictOps {
    /// A new entry array: every key pointer null, every value the default of its kind.
    void* (*allocEntries)(cipbdict& table, uint32_t count);
    /// Destroys the values of the live entries and frees the array (key copies are not freed).
    void (*freeEntries)(cipbdict& table, void* entries, uint32_t count);
    /// Assigns the source value to the destination value.
    void (*assignValue)(cipbdict& table, void* dst, const void* src);
    /// Releases what a removed entry's value holds and leaves the default of a fresh entry.
    void (*resetValue)(cipbdict& table, void* value);
};

/// The hash table.
class VB_API cipbdict {
public:
    /// The key pointer of a slot whose entry was removed.
    static inline char* const kDeleted = reinterpret_cast<char*>(uintptr_t{1});
    /// The smallest capacity, and the largest one a table grows to.
    static constexpr uint32_t kMinCapacity = 32;
    static constexpr uint32_t kMaxCapacity = uint32_t{1} << 30;

    /// No entry array yet. `thresholds` is an optional pair of percentages {low, high} (70, 90).
    cipbdict(const cipbdictOps* ops, uint32_t entrySize, uint32_t valueOffset,
             const uint32_t* thresholds = nullptr) noexcept;
    cipbdict(const cipbdict&) = delete;
    cipbdict& operator=(const cipbdict&) = delete;
    /// The owner frees the keys and the entries (`freeKeys`, then its `freeEntries`) before; the
    /// side index goes with the table.
    ~cipbdict();

    /// h = (h * 2) XOR (each byte as a sign-extended signed char); the length is counted too.
    static uint32_t hash(const char* key, uint32_t* length = nullptr);
    /// The odd step between probes of a key of that length.
    static uint32_t probeStep(const char* key, uint32_t length);

    /// The slot of the key (a null key is never found).
    bool find(const char* key, uint32_t* slot) const;
    /// Whether the key is present; its value is copied out when `out` is not null.
    bool get(const char* key, void* out);
    /// Assigns the value of an existing key, or adds the key (a null key is ignored).
    void set(const char* key, const void* value);
    /// Removes the key's entry; false when absent.
    bool remove(const char* key);
    /// Whether the slot holds a live entry (false past the capacity); copies its key when asked.
    bool keyAt(uint32_t slot, xstring* out) const;
    /// Whether the slot holds a live entry; copies its value when asked.
    bool valueAt(uint32_t slot, void* out);
    /// Assigns the value of a live slot; false for an empty or deleted slot.
    bool setValueAt(uint32_t slot, const void* value);
    /// Removes the entry of a live slot and rehashes; false for an empty or deleted slot.
    bool removeAt(uint32_t slot);
    /// Frees every key copy and the entry array: no slots.
    void clear();
    /// Frees the key copy of every live entry (the key pointers are left for `freeEntries`).
    void freeKeys();

    uint32_t capacity() const { return capacity_; }
    uint32_t count() const { return count_; }
    uint32_t entrySize() const { return stride_; }
    uint32_t valueOffset() const { return valueOffset_; }
    /// The key pointer of a slot of an entry array (null, kDeleted or a key copy).
    char*& keyIn(void* entries, uint32_t slot) const {
        return *reinterpret_cast<char**>(static_cast<char*>(entries) + size_t{slot} * stride_);
    }
    void* valueIn(void* entries, uint32_t slot) const {
        return static_cast<char*>(entries) + size_t{slot} * stride_ + valueOffset_;
    }
    static bool isLive(const char* key) { return key != nullptr && key != kDeleted; }

private:
    /// Places the key on the first free slot of its probe sequence and enters it in the side index.
    void insertNew(const char* key, const void* value, char* adoptedCopy);
    void rehash();
    /// Enters the slot under the key's strong hash (the index has room: it is at most half full).
    void indexAdd(const char* key, uint32_t length, uint32_t slot);
    /// Takes the slot's pair out of the index, moving later pairs of its run back into the gap.
    void indexRemove(const char* key, uint32_t slot);

    /// Marks every placement hint stale: a slot was freed, so a walk may end earlier than a hint says.
    void slotsFreed();

    /// A probe sequence of the placement walk and the number of its first probes that are taken.
    struct Hint {
        uint32_t home;
        uint32_t step;
        uint32_t skip;
        uint32_t generation;
    };
    /// Walks shorter than this leave no hint.
    static constexpr uint32_t kHintFrom = 8;
    /// The cache has one hint per 32 slots, and at least 256.
    uint32_t hintBits() const;
    /// The hint of a probe sequence: a multiplicative hash of its home slot and step.
    uint32_t hintOf(uint32_t home, uint32_t step) const {
        return static_cast<uint32_t>(((uint64_t{home} << 32 | step) * 0x9E3779B97F4A7C15u) >>
                                     (64 - hintBits()));
    }

    /// The side index: 2 x capacity words, each 0 (free) or a key's strong hash in the upper half
    /// and its slot number plus one in the lower.
    uint64_t* index_ = nullptr;
    /// The placement hints (2^hintBits() of them), or null before the first long walk at this capacity.
    Hint* hints_ = nullptr;
    /// Hints of another generation are stale; 0 is never current.
    uint32_t generation_ = 1;

    const cipbdictOps* ops_;
    void* entries_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    uint32_t low_;
    uint32_t high_;
    uint32_t stride_;
    uint32_t valueOffset_;
};
