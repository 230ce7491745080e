// The sorted word map and its flat interface.
#include "vbase/toolkit/btkMap.h"

#include "vbase/toolkit/btkStdMemAPI.h"

#include <climits>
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

} // namespace

btkMap::btkMap(dsCompareFunc compare, dsFreeFunc freeCallback)
    : dsSortedArray(compare ? compare : dsCompareInt, freeCallback, int(sizeof(Entry)), std::nothrow) {}

bool btkMap::Remove(const void* key) {
    uint32_t i;
    if (!BinarySearch(key, compare_, &i)) return false;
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
    if (map->BinarySearch(&e, map->Compare(), &i)) {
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
    return map->Find(&key) ? kOk : kAbsent;
}

int btkMapFind(btkMap* map, uintptr_t key, uintptr_t* value) {
    if (!map) return kNullMap;
    if (!value) return kNullOut;
    auto* e = static_cast<const btkMap::Entry*>(map->Find(&key));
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
    *index = map->BinarySearch(&key, map->Compare(), &i) ? int(i) : -1;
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
