// Keyed attachments: a process-wide registry of keys with their callbacks, and the {key, value}
// lists that records carry.
#include "vbase/toolkit/key_attach.h"

#include "vbase/toolkit/xar.h"

namespace {

// Hands out process-wide keys, each tied to three optional callbacks, and stores a record's
// attachments as a growing array of {key, value} pairs behind the record's list pointer. A key is
// the index at which its callbacks were appended to the registry, so registration comes before
// use. Lookup, copy and release go through the same range check to reach the callbacks. Values are
// opaque words here, and what they own is known to the callbacks alone.
struct KeyRecord {
    key_release_fn release;
    key_copy_fn copy;
    key_ctx_copy_fn contextCopy;
};

struct Entry {
    int32_t key;
    uintptr_t value;
};

KeyRecord* g_keys = nullptr; // an xar, made by the first registration
int g_keyCount = 0;

// Null for a negative or unregistered key. The result points into the registry array, so do not
// hold it across a registration, which may move the array.
const KeyRecord* KeyOf(int32_t key) {
    return key >= 0 && key < g_keyCount ? &g_keys[key] : nullptr;
}

} // namespace

extern "C" int key_attach_register(key_release_fn release, key_copy_fn copy, key_ctx_copy_fn contextCopy) {
    KeyRecord record{release, copy, contextCopy};
    xar_alloc_or_append(&g_keys, 1, int(sizeof(KeyRecord)), 8, &record);
    g_keyCount = xar_count(&g_keys);
    return g_keyCount - 1;
}

extern "C" int key_attach_register_once(key_release_fn release, key_copy_fn copy, key_ctx_copy_fn contextCopy,
                                        int* key) {
    // -1 marks a variable whose key is still to be registered; another value is left alone, so
    // repeated calls register once.
    if (!key || *key != -1) return 1;
    *key = key_attach_register(release, copy, contextCopy);
    return 1;
}

// Returns the address of the value, not the value. The address lies inside the list's array, so
// adding another key to that list may make it stale.
extern "C" uintptr_t* key_attach_slot(void** list, int key, int create) {
    // A key that was never registered has no callbacks to release or copy its value: refused.
    if (!list || !KeyOf(key)) return nullptr;
    auto** entries = reinterpret_cast<Entry**>(list);
    int n = xar_count(entries);
    for (int i = 0; i < n; ++i)
        if ((*entries)[i].key == key) return &(*entries)[i].value;
    if (!create) return nullptr;
    // A new value starts at 0, and a copy callback sees that 0 when its slot was just created.
    Entry entry{key, 0};
    auto* added = static_cast<Entry*>(xar_alloc_or_append(entries, 1, int(sizeof(Entry)), 4, &entry));
    return added ? &added->value : nullptr;
}

extern "C" void key_attach_copy_all(void** source, void** destination, void* context) {
    if (!source || !destination || source == destination) return;
    // The destination starts empty: what it held is released first, so nothing leaks.
    key_attach_free_all(destination);
    auto** entries = reinterpret_cast<Entry**>(source);
    int n = xar_count(entries);
    bool anyContextCopy = false;
    for (int i = 0; i < n; ++i) {
        const KeyRecord* k = KeyOf((*entries)[i].key);
        if (!k) continue;
        if (k->contextCopy) anyContextCopy = true;
        if (!k->copy) continue;
        uintptr_t value = (*entries)[i].value;
        if (uintptr_t* slot = key_attach_slot(destination, (*entries)[i].key, 1)) k->copy(value, slot);
    }
    if (!anyContextCopy) return;
    // Context copies run in a second pass, after the plain copies of all keys. A key with both
    // callbacks gets both on the same slot; a key with neither is not carried over.
    for (int i = 0; i < n; ++i) {
        const KeyRecord* k = KeyOf((*entries)[i].key);
        if (!k || !k->contextCopy) continue;
        uintptr_t value = (*entries)[i].value;
        if (uintptr_t* slot = key_attach_slot(destination, (*entries)[i].key, 1))
            k->contextCopy(value, slot, context);
    }
}

extern "C" void key_attach_free_all(void** list) {
    if (!list || !*list) return;
    auto** entries = reinterpret_cast<Entry**>(list);
    int n = xar_count(entries);
    for (int i = 0; i < n; ++i) {
        const KeyRecord* k = KeyOf((*entries)[i].key);
        if (k && k->release) k->release((*entries)[i].value);
    }
    xar_free(entries);
    *list = nullptr;
}
