// PROVISIONAL: a stand-in for the toolkit's string-keyed sorted map `dsStringMap`, with the part of
// its interface the type map and the records' property maps use. The toolkit's map replaces it: the
// alias below then names `dsStringMap` and this file goes away.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

/// {key text pointer, pointer-width value} entries in byte order of the keys; keys are not owned.
class cipNameMap {
public:
    struct Entry {
        const char* key;
        uintptr_t value;
    };

    /// The value of the key text, or 0 when absent.
    uintptr_t Lookup(const char* key) const {
        auto it = find(key);
        return it != entries_.end() && std::strcmp(it->key, key) == 0 ? it->value : 0;
    }
    /// Enters {key, value}; an entry of an equal text gets the new key pointer and value.
    bool Set(const char* key, uintptr_t value) {
        auto it = find(key);
        if (it != entries_.end() && std::strcmp(it->key, key) == 0) {
            *it = {key, value};
            return false;
        }
        entries_.insert(it, {key, value});
        return true;
    }
    uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
    const Entry& EntryAt(uint32_t i) const { return entries_[i]; }

private:
    std::vector<Entry>::iterator find(const char* key) {
        return std::lower_bound(entries_.begin(), entries_.end(), key,
                                [](const Entry& e, const char* k) { return std::strcmp(e.key, k) < 0; });
    }
    std::vector<Entry>::const_iterator find(const char* key) const {
        return const_cast<cipNameMap*>(this)->find(key);
    }

    std::vector<Entry> entries_ = std::vector<Entry>();
};
