// The typed sequences: index checks, byte-array work in 64-bit offsets, records and their readers.
#include "vbase/cip/xsequence.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"

#include <algorithm>
#include <memory>

namespace {

/// Element operations and the initial capacity (in elements) of each element type. The counts
/// give the same growth points whatever the element size of the platform.
template <class T> struct SeqTraits;
template <> struct SeqTraits<xbool> {
    static constexpr const xbytearrayOps* ops = &xbytearrayPlainOps;
    static constexpr uint32_t count = 256;
};
template <> struct SeqTraits<xint> {
    static constexpr const xbytearrayOps* ops = &xbytearrayPlainOps;
    static constexpr uint32_t count = 64;
};
template <> struct SeqTraits<xreal> {
    static constexpr const xbytearrayOps* ops = &xbytearrayPlainOps;
    static constexpr uint32_t count = 32;
};
template <> struct SeqTraits<xstring> {
    static constexpr const xbytearrayOps* ops = &xbytearrayElements<xstring>::ops;
    static constexpr uint32_t count = 22;
};
template <> struct SeqTraits<xany> {
    static constexpr const xbytearrayOps* ops = &xbytearrayElements<xany>::ops;
    static constexpr uint32_t count = 11;
};

inline void checkNegative(int index) {
    if (index < 0) ciphThrowNegativeIndex(index);
}

/// Byte offset of an index, in 64 bits: never wraps.
template <class T> inline uint64_t offsetOf(int index) {
    return static_cast<uint64_t>(index) * sizeof(T);
}

/// The record's size function: cast, hold the sequence for the call, ask it.
template <class S> int32_t seqSize(xobject* object) {
    S* s = S::cast(object);
    if (cipIsNoObject(s)) return 0;
    xrchandle<S> hold(s);
    return s->size();
}

/// The record's element getter: element i as a value (nil and uninit elements give nil and uninit).
template <class S> xany seqElement(xobject* object, int32_t index) {
    S* s = S::cast(object);
    if (cipIsNoObject(s)) return xany(s == nullptr ? xany::tNil : xany::tUninit);
    xrchandle<S> hold(s);
    return xany(s->get(index));
}

template <class S> constexpr cipSequenceDesc seqSpec(const char* name, cipRttiGetter elem) {
    return {name, true, elem, 0, &seqSize<S>, &seqElement<S>};
}

constexpr cipSequenceDesc kBoolSeq = seqSpec<xboolsequence>("booleanseq", cipGetRtti_bool);
constexpr cipSequenceDesc kIntSeq = seqSpec<xintsequence>("intseq", cipGetRtti_int);
constexpr cipSequenceDesc kRealSeq = seqSpec<xrealsequence>("realseq", cipGetRtti_real);
constexpr cipSequenceDesc kStringSeq = seqSpec<xstringsequence>("stringseq", cipGetRtti_string);
constexpr cipSequenceDesc kAnySeq = seqSpec<xanysequence>("anyseq", cipGetRtti_any);

} // namespace

template <class T>
cipSequenceOf<T>::cipSequenceOf() : xbytearray(SeqTraits<T>::ops, false, SeqTraits<T>::count * sizeof(T)) {}

template <class T> cipSequenceOf<T>::~cipSequenceOf() = default;

template <class T> int cipSequenceOf<T>::size() {
    return static_cast<int>(byteCount() / sizeof(T));
}

template <class T> T cipSequenceOf<T>::get(int index) {
    checkNegative(index);
    uint64_t at = offsetOf<T>(index);
    if (at >= byteCount()) ciphThrowInvalidSeqIndex(this, index);
    return *reinterpret_cast<const T*>(data() + at);
}

template <class T> void cipSequenceOf<T>::set(int index, arg_type value) {
    checkNegative(index);
    write(offsetOf<T>(index), sizeof(T), &value);
}

template <class T> void cipSequenceOf<T>::append(arg_type value) {
    if (appendInPlace(&value, sizeof(T))) return; // the common case of a plain element with room
    xbytearray::insert(byteCount(), sizeof(T), &value);
}

template <class T> void cipSequenceOf<T>::add(arg_type value) {
    append(value);
}

template <class T> void cipSequenceOf<T>::insert(int index, arg_type value) {
    checkNegative(index);
    xbytearray::insert(offsetOf<T>(index), sizeof(T), &value);
}

template <class T> void cipSequenceOf<T>::insertSeq(int index, cipSequenceOf* other) {
    checkNegative(index);
    if (!other) return;
    // The byte array reads a source in its own storage out first, so a sequence may insert itself.
    xbytearray::insert(offsetOf<T>(index), other->byteCount(), other->data());
}

template <class T> void cipSequenceOf<T>::remove(int from, int to) {
    checkNegative(from);
    checkNegative(to);
    xbytearray::remove(offsetOf<T>(from), offsetOf<T>(to));
}

template <class T> void cipSequenceOf<T>::clear() {
    xbytearray::remove(0, byteCount());
}

template class cipSequenceOf<xbool>;
template class cipSequenceOf<xint>;
template class cipSequenceOf<xreal>;
template class cipSequenceOf<xstring>;
template class cipSequenceOf<xany>;

#define CIP_DEFINE_SEQUENCE(Self, desc)                                                                      \
    CIP_DEFINE_CLASS(Self, desc, xobject)                                                                    \
    Self* Self::create() {                                                                                   \
        return new Self();                                                                                   \
    }

CIP_DEFINE_SEQUENCE(xboolsequence, kBoolSeq)
CIP_DEFINE_SEQUENCE(xintsequence, kIntSeq)
CIP_DEFINE_SEQUENCE(xrealsequence, kRealSeq)
CIP_DEFINE_SEQUENCE(xstringsequence, kStringSeq)
CIP_DEFINE_SEQUENCE(xanysequence, kAnySeq)

xany xrttiarray::getValue(xobject* object, xrchandle<xintsequence> indices) const {
    // The indices go into a local array of ten, or a heap one when more are needed. The array is
    // never shorter than the record's dimensions, so a getter reading one index per dimension
    // reads zeros where the sequence is short (or absent) rather than past the array.
    int n = indices.isNull() ? 0 : indices->size();
    size_t room = static_cast<size_t>(std::max(n, getDimCount()));
    int32_t local[10] = {};
    std::unique_ptr<int32_t[]> heap(room > 10 ? new int32_t[room]() : nullptr);
    int32_t* at = heap ? heap.get() : local;
    for (int i = 0; i < n; ++i)
        at[i] = indices->get(i);
    return getValue(object, at);
}
