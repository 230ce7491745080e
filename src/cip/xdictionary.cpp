// The typed dictionaries: slot checks, entry operations over cipbdict, records and their readers.
#include "vbase/cip/xdictionary.h"
#include "cip/cipElementArray.h"
#include "cip/cipTypeMap_internal.h"
#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"
#include "vbase/cip/xsequence.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

/// One slot of a table of V values: the key pointer, then the value.
template <class V> struct Entry {
    // Null in a fresh slot, as the allocation below sets it. freeEntries does not free what this
    // points to, so key copies must be released before the array goes.
    char* key;
    V value;
};

// The value type is passed as a getter and not as a record, so these descriptions can be
// compile-time constants while no record exists yet.
constexpr cipDictionaryDesc kBoolDict =
    cipDictionaryDescOf<xbooldictionary>("booleandict", true, cipGetRtti_bool);
constexpr cipDictionaryDesc kIntDict = cipDictionaryDescOf<xintdictionary>("intdict", true, cipGetRtti_int);
constexpr cipDictionaryDesc kRealDict =
    cipDictionaryDescOf<xrealdictionary>("realdict", true, cipGetRtti_real);
constexpr cipDictionaryDesc kStringDict =
    cipDictionaryDescOf<xstringdictionary>("stringdict", true, cipGetRtti_string);
constexpr cipDictionaryDesc kAnyDict = cipDictionaryDescOf<xanydictionary>("anydict", true, cipGetRtti_any);

} // namespace

// Supplies the typed operations that the untyped base table calls through function pointers. The
// table is static, one per V, so the pointer handed to the base stays valid for the life of the
// dictionary.
template <class V> const cipbdictOps* cipDictionaryOf<V>::entryOps() {
    static constexpr cipbdictOps ops = {
        [](cipbdict&, uint32_t n) -> void* {
            // The count is widened to size_t before the multiplication, so where size_t has 64
            // bits the product is not cut to 32. malloc here pairs with std::free in freeEntries.
            auto* e = static_cast<Entry<V>*>(std::malloc(size_t{n} * sizeof(Entry<V>)));
            if (!e) throw std::bad_alloc();
            // malloc returns raw memory, so each V has to be constructed before the copy and reset
            // operations can assign to it and before freeEntries can destroy it.
            for (uint32_t i = 0; i < n; ++i)
                new (&e[i]) Entry<V>{nullptr, V()};
            return e;
        },
        // The class's own freeEntries does the work.
        [](cipbdict& t, void* entries, uint32_t n) {
            static_cast<cipDictionaryOf&>(t).freeEntries(entries, static_cast<int>(n));
        },
        [](cipbdict&, void* dst, const void* src) { *static_cast<V*>(dst) = *static_cast<const V*>(src); },
        [](cipbdict&, void* value) { *static_cast<V*>(value) = V(); },
    };
    return &ops;
}

template <class V>
cipDictionaryOf<V>::cipDictionaryOf() : cipbdict(entryOps(), sizeof(Entry<V>), offsetof(Entry<V>, value)) {}

// The clearing cannot be left to the base destructor: the release operation casts back to this
// class and calls freeEntries, which needs this part of the object still alive.
template <class V> cipDictionaryOf<V>::~cipDictionaryOf() {
    cipbdict::clear(); // the key copies, then the live values and the array
}

// Gives the number of slots, not of stored entries. Callers walk slots 0 to size() - 1 with keyAt
// and valueAt, and some of those slots may be empty.
template <class V> int cipDictionaryOf<V>::size() {
    return static_cast<int>(capacity());
}

template <class V> bool cipDictionaryOf<V>::find(const char* key, V* out) {
    return cipbdict::get(key, out);
}

// The base receives only an address, and the copy operation reads a V from it, so arg_type must be
// V or a reference to V.
template <class V> void cipDictionaryOf<V>::set(const char* key, arg_type value) {
    cipbdict::set(key, &value);
}

template <class V> bool cipDictionaryOf<V>::keyAt(int slot, xstring* key) {
    // The sign has to be tested before the cast, which would turn -1 into 4294967295. An index
    // past the last slot is left to the base here, while setValueAt and removeAt raise for it.
    cipCheckNotNegative(slot);
    return cipbdict::keyAt(static_cast<uint32_t>(slot), key);
}

template <class V> bool cipDictionaryOf<V>::valueAt(int slot, V* out) {
    cipCheckNotNegative(slot);
    return cipbdict::valueAt(static_cast<uint32_t>(slot), out);
}

template <class V> bool cipDictionaryOf<V>::setValueAt(int slot, arg_type value) {
    cipCheckNotNegative(slot);
    // With 16 slots, 15 passes and 16 raises.
    if (static_cast<uint32_t>(slot) >= capacity()) ciphThrowInvalidDictIndex(this, slot);
    return cipbdict::setValueAt(static_cast<uint32_t>(slot), &value);
}

template <class V> bool cipDictionaryOf<V>::remove(const char* key) {
    return cipbdict::remove(key);
}

template <class V> bool cipDictionaryOf<V>::removeAt(int slot) {
    cipCheckNotNegative(slot);
    if (static_cast<uint32_t>(slot) >= capacity()) ciphThrowInvalidDictIndex(this, slot);
    return cipbdict::removeAt(static_cast<uint32_t>(slot));
}

template <class V> void cipDictionaryOf<V>::clear() {
    cipbdict::clear();
}

template <class V> void cipDictionaryOf<V>::freeEntries(void* entries, int count) {
    auto* e = static_cast<Entry<V>*>(entries);
    // For trivially destructible values the loop is dropped at compile time. Otherwise count must
    // equal the number allocated, since every slot was constructed.
    if constexpr (!std::is_trivially_destructible_v<V>) {
        for (int i = 0; i < count; ++i)
            e[i].value.~V(); // empty and deleted slots hold defaults, which own nothing
    }
    std::free(e);
}

// The member bodies are in this source file, so another value type needs its own line here before
// other sources can link against it.
template class cipDictionaryOf<xbool>;
template class cipDictionaryOf<xint>;
template class cipDictionaryOf<xreal>;
template class cipDictionaryOf<xstring>;
template class cipDictionaryOf<xany>;

CIP_DEFINE_CREATABLE_CLASS(xbooldictionary, kBoolDict, xobject)
CIP_DEFINE_CREATABLE_CLASS(xintdictionary, kIntDict, xobject)
CIP_DEFINE_CREATABLE_CLASS(xrealdictionary, kRealDict, xobject)
CIP_DEFINE_CREATABLE_CLASS(xstringdictionary, kStringDict, xobject)
CIP_DEFINE_CREATABLE_CLASS(xanydictionary, kAnyDict, xobject)

void cipRegisterContainerRecords() {
    // The getters are called for their side effect and the returned records are dropped.
    xrttiobject* (*const getters[])() = {
        &xboolsequence::getClassRtti,   &xintsequence::getClassRtti,   &xrealsequence::getClassRtti,
        &xstringsequence::getClassRtti, &xanysequence::getClassRtti,   &xbooldictionary::getClassRtti,
        &xrealdictionary::getClassRtti, &xintdictionary::getClassRtti, &xstringdictionary::getClassRtti,
        &xanydictionary::getClassRtti,
    };
    for (auto get : getters)
        get();
}
