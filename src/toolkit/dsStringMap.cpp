// The string-keyed sorted map.
#include "vbase/toolkit/dsStringMap.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

/// Where the key text is among the entries, or would be inserted; true when an entry has it. The
/// order is dsCompareString's, the byte order of unsigned bytes, with a null text before every text:
/// a null entry key can only be the first. Every entry between two entries shares with the key the
/// shorter of their common prefixes with it, so each comparison starts after that prefix and
/// mostly looks at a byte or two.
bool SearchTexts(const dsStringMap& map, const char* key, uint32_t* index) {
    const uint32_t count = map.Count();
    if (!key || count == 0) return map.BinarySearch(&key, dsCompareString, index);
    const auto* entries = static_cast<const dsStringMap::Entry*>(map.ElementAt(0));
    const auto* k = reinterpret_cast<const unsigned char*>(key);
    size_t low = entries[0].key ? 0 : 1;
    size_t high = count;
    size_t lowPrefix = 0;  // common prefix of the key and the entry before low
    size_t highPrefix = 0; // common prefix of the key and the entry at high
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const auto* t = reinterpret_cast<const unsigned char*>(entries[mid].key);
        size_t m = std::min(lowPrefix, highPrefix);
        while (k[m] == t[m] && k[m] != 0)
            ++m;
        if (k[m] > t[m]) {
            low = mid + 1;
            lowPrefix = m;
        } else if (k[m] < t[m]) {
            high = mid;
            highPrefix = m;
        } else {
            *index = uint32_t(mid);
            return true;
        }
    }
    *index = uint32_t(low);
    return false;
}

} // namespace

dsStringMap::dsStringMap() : dsSortedArray(dsCompareString, nullptr, int(sizeof(Entry))) {}

dsStringMap::dsStringMap(const dsStringMap& other) = default;

dsStringMap::~dsStringMap() {
    DestroyAll();
}

uintptr_t dsStringMap::Lookup(const char* key) const {
    uint32_t i;
    return SearchTexts(*this, key, &i) ? EntryAt(i).value : 0;
}

bool dsStringMap::Contains(const char* key) const {
    uint32_t i;
    return SearchTexts(*this, key, &i);
}

bool dsStringMap::Set(const char* key, uintptr_t value) {
    Entry e{key, value};
    uint32_t i;
    if (SearchTexts(*this, key, &i)) {
        SetAt(i, &e);
        return false;
    }
    return InsertAt(i, &e, 1);
}

// An entry is two plain words: constructing copies them, destroying has nothing to release.
void dsStringMap::ConstructElement(void* destination, const void* source) const {
    std::memcpy(destination, source, sizeof(Entry));
}

void dsStringMap::DestroyElement(void*) const {}
