/// \file
/// `btkMap`: a sorted map of pointer-width keys to pointer-width values, ordered by the caller's compare
/// function, with an optional free callback for the entries it lets go of; and its flat interface.
///
/// Every flat function answers a result code: 0 success, 4 absent, 15 index out of range, 17 null map,
/// 18 null output pointer, 75 out of memory. The checks run in that order: null map, null output
/// pointer, index range, then the operation. None of them throws.
#pragma once

#include "vbase/export.h"

#include <stdint.h>

#ifdef __cplusplus
#include "vbase/toolkit/dsArray.h"

/// A sorted array of {key, value} words. The compare function receives the key's address and an
/// entry's address (where its key lies); the free callback the addresses of a stored key and value.
class VB_API btkMap : public dsSortedArray<dsArrayBase> {
public:
    struct Entry {
        uintptr_t key;
        uintptr_t value;
    };

    /// Empty, capacity 64. Out of memory leaves it without storage (`HasStorage` false) and makes
    /// later insertions answer false rather than stop.
    btkMap(dsCompareFunc compare, dsFreeFunc freeCallback);

    /// Calls the free callback (if any) for the equal entry's stored key and value, then removes the
    /// entry; true when found.
    bool Remove(const void* key);
    /// Calls the free callback (if any) for every entry, then empties the map.
    void ClearAll();

    const Entry& EntryAt(uint32_t i) const { return *static_cast<const Entry*>(ElementAt(i)); }
};
#else
typedef struct btkMap btkMap;
#endif

VB_BEGIN_C

/// compare(key address, entry address): below 0, 0 or above 0 as the key sorts before, with or after.
typedef int (*btkMapCompareFunc)(const void* key, const void* entry);
/// free(key address, value address) for an entry that the map lets go of.
typedef void (*btkMapFreeFunc)(void* key, void* value);

/// Makes an empty map: 18 for a null out pointer, 75 out of memory, else 0. A null compare function
/// orders the keys as signed words.
VB_API int btkMapCreate(btkMapCompareFunc compare, btkMapFreeFunc freeCallback, btkMap** map);
/// Empties the map (free callback for every entry), frees it and nulls the handle; 17 for a null
/// address or handle.
VB_API int btkMapDestroy(btkMap** map);
/// Inserts {key, value} or overwrites the equal entry (no free callback); 75 when the map cannot grow.
VB_API int btkMapAdd(btkMap* map, uintptr_t key, uintptr_t value);
/// Removes the key's entry after its free callback: 0, or 4 when absent.
VB_API int btkMapRemove(btkMap* map, uintptr_t key);
/// 0 when the key is present, 4 when absent.
VB_API int btkMapContainsKey(btkMap* map, uintptr_t key);
/// Stores the key's value: 0, or 4 when absent.
VB_API int btkMapFind(btkMap* map, uintptr_t key, uintptr_t* value);
/// Stores the number of entries.
VB_API int btkMapGetSize(btkMap* map, int* count);
/// Stores the key's index in key order, or -1 when absent; 0 in both cases.
VB_API int btkMapGetIndexByKey(btkMap* map, uintptr_t key, int* index);
/// Stores the key at the index; 15 when the index is below 0 or not below the number of entries.
VB_API int btkMapGetKeyByIndex(btkMap* map, int index, uintptr_t* key);
/// Stores the value at the index; 15 when the index is out of range.
VB_API int btkMapGetValueByIndex(btkMap* map, int index, uintptr_t* value);
/// Empties the map, calling the free callback for every entry.
VB_API int btkMapClearAll(btkMap* map);

VB_END_C
