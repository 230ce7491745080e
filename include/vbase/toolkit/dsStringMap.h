/// \file
/// The toolkit's string-keyed sorted map: {key text pointer, pointer-width value} entries in byte order
/// of the keys. The map never owns the texts its keys point to: they must outlive their entries.
///
/// Compared to `btkMap`, whose keys are words ordered by the caller's compare function, its keys are
/// texts ordered by `dsCompareString`, and it has no free callback.
#pragma once

#include "vbase/toolkit/dsArray.h"

/// A sorted map from NUL-terminated texts to pointer-width words.
class VB_API dsStringMap : public dsSortedArray<dsObjArray> {
public:
    /// One entry: the key text pointer first, where the compare function looks for it.
    struct Entry {
        const char* key;
        uintptr_t value;
    };

    /// Empty, with capacity 64.
    dsStringMap();
    dsStringMap(const dsStringMap& other);
    dsStringMap& operator=(const dsStringMap& other) = default;
    ~dsStringMap() override;

    /// The value of the key text, or 0 when absent.
    uintptr_t Lookup(const char* key) const;
    /// True when an entry has the key text.
    bool Contains(const char* key) const;
    /// Enters {key, value}; an entry of the same text gets the new key pointer and the new value.
    /// True when the entry is new.
    bool Set(const char* key, uintptr_t value);

    /// Entry i in key order (not checked against the count).
    const Entry& EntryAt(uint32_t i) const { return *static_cast<const Entry*>(ElementAt(i)); }

protected:
    void ConstructElement(void* destination, const void* source) const override;
    void DestroyElement(void* element) const override;
};
