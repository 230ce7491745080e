// The string-keyed sorted map.
#include "vbase/toolkit/dsStringMap.h"

#include <cstring>

dsStringMap::dsStringMap() : dsSortedArray(dsCompareString, nullptr, int(sizeof(Entry))) {}

dsStringMap::dsStringMap(const dsStringMap& other) = default;

dsStringMap::~dsStringMap() {
    DestroyAll();
}

uintptr_t dsStringMap::Lookup(const char* key) const {
    const void* entry = Find(&key);
    return entry ? static_cast<const Entry*>(entry)->value : 0;
}

bool dsStringMap::Contains(const char* key) const {
    return Find(&key) != nullptr;
}

bool dsStringMap::Set(const char* key, uintptr_t value) {
    Entry e{key, value};
    return Insert(&e);
}

// An entry is two plain words: constructing copies them, destroying has nothing to release.
void dsStringMap::ConstructElement(void* destination, const void* source) const {
    std::memcpy(destination, source, sizeof(Entry));
}

void dsStringMap::DestroyElement(void*) const {}
