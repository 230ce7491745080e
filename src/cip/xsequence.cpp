// The typed sequences over their byte array, their records, and the index check of object sequences.
#include "vbase/cip/xsequence.h"
#include "cip/cipElementArray.h"
#include "cip/cipTypeMap_internal.h"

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

constexpr cipSequenceDesc kBoolSeq = cipSequenceDescOf<xboolsequence>("booleanseq", true, cipGetRtti_bool);
constexpr cipSequenceDesc kIntSeq = cipSequenceDescOf<xintsequence>("intseq", true, cipGetRtti_int);
constexpr cipSequenceDesc kRealSeq = cipSequenceDescOf<xrealsequence>("realseq", true, cipGetRtti_real);
constexpr cipSequenceDesc kStringSeq =
    cipSequenceDescOf<xstringsequence>("stringseq", true, cipGetRtti_string);
constexpr cipSequenceDesc kAnySeq = cipSequenceDescOf<xanysequence>("anyseq", true, cipGetRtti_any);

template <class T> using Elements = cipElementArray<T>;

} // namespace

template <class T>
cipSequenceOf<T>::cipSequenceOf() : xbytearray(SeqTraits<T>::ops, false, SeqTraits<T>::count * sizeof(T)) {}

template <class T> cipSequenceOf<T>::~cipSequenceOf() = default;

template <class T> int cipSequenceOf<T>::size() {
    return Elements<T>(*this).size();
}

template <class T> T cipSequenceOf<T>::get(int index) {
    return Elements<T>(*this).get(this, index);
}

template <class T> void cipSequenceOf<T>::set(int index, arg_type value) {
    Elements<T>(*this).set(index, value);
}

template <class T> void cipSequenceOf<T>::append(arg_type value) {
    if (appendInPlace(&value, sizeof(T))) return; // the common case of a plain element with room
    xbytearray::insert(byteCount(), sizeof(T), &value);
}

template <class T> void cipSequenceOf<T>::add(arg_type value) {
    append(value);
}

template <class T> void cipSequenceOf<T>::insert(int index, arg_type value) {
    Elements<T>(*this).insert(index, &value, 1);
}

template <class T> void cipSequenceOf<T>::insertSeq(int index, cipSequenceOf* other) {
    cipCheckNotNegative(index);
    if (!other) return;
    Elements<T>(*this).insert(index, reinterpret_cast<const T*>(other->data()),
                              other->byteCount() / sizeof(T));
}

template <class T> void cipSequenceOf<T>::remove(int from, int to) {
    Elements<T>(*this).remove(from, to);
}

template <class T> void cipSequenceOf<T>::clear() {
    Elements<T>(*this).clear();
}

template class cipSequenceOf<xbool>;
template class cipSequenceOf<xint>;
template class cipSequenceOf<xreal>;
template class cipSequenceOf<xstring>;
template class cipSequenceOf<xany>;

CIP_DEFINE_CREATABLE_CLASS(xboolsequence, kBoolSeq, xobject)
CIP_DEFINE_CREATABLE_CLASS(xintsequence, kIntSeq, xobject)
CIP_DEFINE_CREATABLE_CLASS(xrealsequence, kRealSeq, xobject)
CIP_DEFINE_CREATABLE_CLASS(xstringsequence, kStringSeq, xobject)
CIP_DEFINE_CREATABLE_CLASS(xanysequence, kAnySeq, xobject)

void cipCheckObjectSeqIndex(xobject* sequence, int index, int size) {
    cipCheckNotNegative(index);
    if (index >= size) ciphThrowInvalidSeqIndex(sequence, index);
}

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
