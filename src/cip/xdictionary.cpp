// The typed dictionaries: slot checks, entry operations over cipbdict, records and their readers.
#include "vbase/cip/xdictionary.h"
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
    char* key;
    V value;
};

/// The record's size function: cast, hold the dictionary for the call, ask it.
template <class D> int32_t dictSize(xobject* object) {
    D* d = D::cast(object);
    if (cipIsNoObject(d)) return 0;
    xrchandle<D> hold(d);
    return d->size();
}

template <class D> bool dictFind(xobject* object, const char* key, xany* result) {
    D* d = D::cast(object);
    if (cipIsNoObject(d)) return false;
    xrchandle<D> hold(d);
    typename D::value_type v{};
    if (!d->find(key, &v)) return false;
    if (result) *result = xany(v);
    return true;
}

template <class D> bool dictKeyAt(xobject* object, int32_t slot, xstring* result) {
    D* d = D::cast(object);
    if (cipIsNoObject(d)) return false;
    xrchandle<D> hold(d);
    return d->keyAt(slot, result);
}

template <class D> bool dictValueAt(xobject* object, int32_t slot, xany* result) {
    D* d = D::cast(object);
    if (cipIsNoObject(d)) return false;
    xrchandle<D> hold(d);
    typename D::value_type v{};
    if (!d->valueAt(slot, &v)) return false;
    if (result) *result = xany(v);
    return true;
}

template <class D> constexpr cipDictionaryDesc dictSpec(const char* name, cipRttiGetter value) {
    return {name, true, value, 0, &dictSize<D>, &dictFind<D>, &dictKeyAt<D>, &dictValueAt<D>};
}

constexpr cipDictionaryDesc kBoolDict = dictSpec<xbooldictionary>("booleandict", cipGetRtti_bool);
constexpr cipDictionaryDesc kIntDict = dictSpec<xintdictionary>("intdict", cipGetRtti_int);
constexpr cipDictionaryDesc kRealDict = dictSpec<xrealdictionary>("realdict", cipGetRtti_real);
constexpr cipDictionaryDesc kStringDict = dictSpec<xstringdictionary>("stringdict", cipGetRtti_string);
constexpr cipDictionaryDesc kAnyDict = dictSpec<xanydictionary>("anydict", cipGetRtti_any);

inline void checkNegative(int slot) {
    if (slot < 0) ciphThrowNegativeIndex(slot);
}

} // namespace

template <class V> const cipbdictOps* cipDictionaryOf<V>::entryOps() {
    static constexpr cipbdictOps ops = {
        [](cipbdict&, uint32_t n) -> void* {
            auto* e = static_cast<Entry<V>*>(std::malloc(size_t{n} * sizeof(Entry<V>)));
            if (!e) throw std::bad_alloc();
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

template <class V> cipDictionaryOf<V>::~cipDictionaryOf() {
    cipbdict::clear(); // the key copies, then the live values and the array
}

template <class V> int cipDictionaryOf<V>::size() {
    return static_cast<int>(capacity());
}

template <class V> bool cipDictionaryOf<V>::find(const char* key, V* out) {
    return cipbdict::get(key, out);
}

template <class V> void cipDictionaryOf<V>::set(const char* key, arg_type value) {
    cipbdict::set(key, &value);
}

template <class V> bool cipDictionaryOf<V>::keyAt(int slot, xstring* key) {
    checkNegative(slot);
    return cipbdict::keyAt(static_cast<uint32_t>(slot), key);
}

template <class V> bool cipDictionaryOf<V>::valueAt(int slot, V* out) {
    checkNegative(slot);
    return cipbdict::valueAt(static_cast<uint32_t>(slot), out);
}

template <class V> bool cipDictionaryOf<V>::setValueAt(int slot, arg_type value) {
    checkNegative(slot);
    if (static_cast<uint32_t>(slot) >= capacity()) ciphThrowInvalidDictIndex(this, slot);
    return cipbdict::setValueAt(static_cast<uint32_t>(slot), &value);
}

template <class V> bool cipDictionaryOf<V>::remove(const char* key) {
    return cipbdict::remove(key);
}

template <class V> bool cipDictionaryOf<V>::removeAt(int slot) {
    checkNegative(slot);
    if (static_cast<uint32_t>(slot) >= capacity()) ciphThrowInvalidDictIndex(this, slot);
    return cipbdict::removeAt(static_cast<uint32_t>(slot));
}

template <class V> void cipDictionaryOf<V>::clear() {
    cipbdict::clear();
}

template <class V> void cipDictionaryOf<V>::freeEntries(void* entries, int count) {
    auto* e = static_cast<Entry<V>*>(entries);
    if constexpr (!std::is_trivially_destructible_v<V>) {
        for (int i = 0; i < count; ++i)
            e[i].value.~V(); // empty and deleted slots hold defaults, which own nothing
    }
    std::free(e);
}

template class cipDictionaryOf<xbool>;
template class cipDictionaryOf<xint>;
template class cipDictionaryOf<xreal>;
template class cipDictionaryOf<xstring>;
template class cipDictionaryOf<xany>;

#define CIP_DEFINE_DICTIONARY(Self, desc)                                                                    \
    CIP_DEFINE_CLASS(Self, desc, xobject)                                                                    \
    Self* Self::create() {                                                                                   \
        return new Self();                                                                                   \
    }

CIP_DEFINE_DICTIONARY(xbooldictionary, kBoolDict)
CIP_DEFINE_DICTIONARY(xintdictionary, kIntDict)
CIP_DEFINE_DICTIONARY(xrealdictionary, kRealDict)
CIP_DEFINE_DICTIONARY(xstringdictionary, kStringDict)
CIP_DEFINE_DICTIONARY(xanydictionary, kAnyDict)

void cipRegisterContainerRecords() {
    xrttiobject* (*const getters[])() = {
        &xboolsequence::getClassRtti,   &xintsequence::getClassRtti,   &xrealsequence::getClassRtti,
        &xstringsequence::getClassRtti, &xanysequence::getClassRtti,   &xbooldictionary::getClassRtti,
        &xrealdictionary::getClassRtti, &xintdictionary::getClassRtti, &xstringdictionary::getClassRtti,
        &xanydictionary::getClassRtti,
    };
    for (auto get : getters)
        get();
}
