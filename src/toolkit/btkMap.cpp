// The sorted word map and its flat interface.
#include "vbase/toolkit/btkMap.h"

#include "vbase/toolkit/btkStdMemAPI.h"

#include <climits>
#include <cstddef>
#include <new>

namespace {

enum : int {
    kOk = 0,
    kAbsent = 4,
    kIndexRange = 15,
    kNullMap = 17,
    kNullOut = 18,
    kNoMemory = 75,
};

constexpr size_t kStride = sizeof(btkMap::Entry);

/// The entry address of an index.
inline const unsigned char* at(const unsigned char* data, size_t i) {
    return data + i * kStride;
}

/// The search of the signed-word order: a lower bound whose halving selects instead of branching,
/// since the comparisons of a random key cannot be predicted.
bool SearchWords(const unsigned char* data, size_t count, intptr_t key, uint32_t* index) {
    auto word = [data](size_t i) { return *reinterpret_cast<const intptr_t*>(at(data, i)); };
    size_t base = 0;
    for (size_t n = count; n > 1;) {
        const size_t half = n / 2;
        __builtin_prefetch(at(data, base + (n - half) / 2));
        __builtin_prefetch(at(data, base + half + (n - half) / 2));
        base = word(base + half) < key ? base + half : base;
        n -= half;
    }
    const size_t i = count && word(base) < key ? base + 1 : base;
    *index = uint32_t(i);
    return i < count && word(i) == key;
}

/// The search with the caller's compare function, one call per halving. The halving selects
/// instead of branching and both entries the next step may compare are fetched ahead, so the
/// search waits neither on a mispredicted branch nor on memory. The entry after the final base is
/// the last one compared without moving the base (or past the end): when any call answered equal,
/// that is the equal entry.
bool SearchCompare(const unsigned char* data, size_t count, const void* key, dsCompareFunc compare,
                   uint32_t* index) {
    if (count == 0) {
        *index = 0;
        return false;
    }
    size_t base = 0;
    bool equal = false;
    for (size_t n = count; n > 1;) {
        const size_t half = n / 2;
        __builtin_prefetch(at(data, base + (n - half) / 2));
        __builtin_prefetch(at(data, base + half + (n - half) / 2));
        const int c = compare(key, at(data, base + half));
        equal |= c == 0;
        base = c > 0 ? base + half : base;
        n -= half;
    }
    if (equal || base > 0) { // the entry at base sorts before the key, or was never compared
        *index = uint32_t(base + 1);
        return equal;
    }
    const int c = compare(key, data); // the first entry, never compared
    *index = c > 0 ? 1 : 0;
    return c == 0;
}

/// Where the key is in the map, or would be inserted; true when an equal entry exists.
bool Search(const btkMap* map, const void* key, uint32_t* index) {
    const auto* data = static_cast<const unsigned char*>(map->ElementAt(0));
    if (map->Compare() == dsCompareInt)
        return SearchWords(data, map->Count(), *static_cast<const intptr_t*>(key), index);
    return SearchCompare(data, map->Count(), key, map->Compare(), index);
}

/// The equal entry, or null.
const btkMap::Entry* FindEntry(const btkMap* map, const void* key) {
    uint32_t i;
    return Search(map, key, &i) ? &map->EntryAt(i) : nullptr;
}

} // namespace

btkMap::btkMap(dsCompareFunc compare, dsFreeFunc freeCallback)
    : dsSortedArray(compare ? compare : dsCompareInt, freeCallback, int(sizeof(Entry)), std::nothrow) {}

bool btkMap::Remove(const void* key) {
    uint32_t i;
    if (!Search(this, key, &i)) return false;
    if (free_) {
        Entry* e = static_cast<Entry*>(ElementAt(i));
        free_(&e->key, &e->value);
    }
    return RemoveAt(i, 1);
}

void btkMap::ClearAll() {
    if (free_) {
        for (uint32_t i = 0; i < count_; ++i) {
            Entry* e = static_cast<Entry*>(ElementAt(i));
            free_(&e->key, &e->value);
        }
    }
    Clear();
}

extern "C" {

int btkMapCreate(btkMapCompareFunc compare, btkMapFreeFunc freeCallback, btkMap** map) {
    if (!map) return kNullOut;
    void* room = btkDefaultMemAPI.alloc(sizeof(btkMap));
    if (!room) return kNoMemory;
    btkMap* m = new (room) btkMap(compare, freeCallback);
    if (!m->HasStorage()) {
        m->~btkMap();
        btkDefaultMemAPI.free(room);
        return kNoMemory;
    }
    *map = m;
    return kOk;
}

int btkMapDestroy(btkMap** map) {
    if (!map || !*map) return kNullMap;
    btkMap* m = *map;
    m->ClearAll();
    m->~btkMap();
    btkDefaultMemAPI.free(m);
    *map = nullptr;
    return kOk;
}

int btkMapAdd(btkMap* map, uintptr_t key, uintptr_t value) {
    if (!map) return kNullMap;
    btkMap::Entry e{key, value};
    uint32_t i;
    if (Search(map, &e, &i)) {
        map->SetAt(i, &e);
        return kOk;
    }
    // The count must stay within what btkMapGetSize can answer.
    if (map->Count() >= uint32_t(INT_MAX) || !map->InsertAt(i, &e, 1)) return kNoMemory;
    return kOk;
}

int btkMapRemove(btkMap* map, uintptr_t key) {
    if (!map) return kNullMap;
    return map->Remove(&key) ? kOk : kAbsent;
}

int btkMapContainsKey(btkMap* map, uintptr_t key) {
    if (!map) return kNullMap;
    return FindEntry(map, &key) ? kOk : kAbsent;
}

int btkMapFind(btkMap* map, uintptr_t key, uintptr_t* value) {
    if (!map) return kNullMap;
    if (!value) return kNullOut;
    const btkMap::Entry* e = FindEntry(map, &key);
    if (!e) return kAbsent;
    *value = e->value;
    return kOk;
}

int btkMapGetSize(btkMap* map, int* count) {
    if (!map) return kNullMap;
    if (!count) return kNullOut;
    *count = int(map->Count());
    return kOk;
}

int btkMapGetIndexByKey(btkMap* map, uintptr_t key, int* index) {
    if (!map) return kNullMap;
    if (!index) return kNullOut;
    uint32_t i;
    *index = Search(map, &key, &i) ? int(i) : -1;
    return kOk;
}

int btkMapGetKeyByIndex(btkMap* map, int index, uintptr_t* key) {
    if (!map) return kNullMap;
    if (!key) return kNullOut;
    if (index < 0 || uint32_t(index) >= map->Count()) return kIndexRange;
    *key = map->EntryAt(uint32_t(index)).key;
    return kOk;
}

int btkMapGetValueByIndex(btkMap* map, int index, uintptr_t* value) {
    if (!map) return kNullMap;
    if (!value) return kNullOut;
    if (index < 0 || uint32_t(index) >= map->Count()) return kIndexRange;
    *value = map->EntryAt(uint32_t(index)).value;
    return kOk;
}

int btkMapClearAll(btkMap* map) {
    if (!map) return kNullMap;
    map->ClearAll();
    return kOk;
}

} // extern "C"
