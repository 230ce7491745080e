// The kernel lists: handle slots in a byte array under the index rules of the sequences, records.
#include "vbase/kernelapi/KLists.h"

#include "cip/cipElementArray.h"

#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrtti.h"

#include <algorithm>

namespace {

// Implements lists of handles on top of a growable byte array, with element indexes turned into
// slots by the Elements view. Calls that can lengthen a list first test the resulting element
// count against kMaxElements, then pass the work on. The list records describe each list to the
// class system by its name and element type.
template <class L, class T> constexpr cipSequenceDesc listDesc(const char* name) {
    return cipSequenceDescOf<L>(name, true, &cipRttiOf<T>, 1);
}

constexpr cipSequenceDesc kPointUVList = listDesc<KPointUVList, KPointUV>("KBase::PointUVList");
constexpr cipSequenceDesc kPoint3DList = listDesc<KPoint3DList, KPoint3D>("KBase::Point3DList");
constexpr cipSequenceDesc kVectorUVList = listDesc<KVectorUVList, KVectorUV>("KBase::VectorUVList");
constexpr cipSequenceDesc kVector3DList = listDesc<KVector3DList, KVector3D>("KBase::Vector3DList");
constexpr cipSequenceDesc kSingularityList =
    listDesc<KSingularityList, KSingularity>("KBase::SingularityList");
constexpr cipSequenceDesc kMatrix3DList = listDesc<KMatrix3DList, KMatrix3D>("KBase::Matrix3DList");
constexpr cipSequenceDesc kObjList = listDesc<KObjList, KObj>("KCommon::ObjList");

template <class T> using Elements = cipElementArray<xrchandle<T>>;

} // namespace

// The base works in bytes, so the initial capacity is multiplied by the handle size; it also
// receives the operations for handle elements.
template <class T>
xhandlesequence<T>::xhandlesequence()
    : xbytearray(&xbytearrayElements<handle_type>::ops, false, kInitialElements * sizeof(handle_type)) {}

template <class T> xhandlesequence<T>::~xhandlesequence() = default;

// The count is 64 bits wide so that index 2147483647 plus one gives 2147483648 and is compared
// properly instead of overflowing an int. Exactly kMaxElements is still allowed.
template <class T> void xhandlesequence<T>::checkGrowth(int index, uint64_t elementsAfter) {
    if (elementsAfter > static_cast<uint64_t>(kMaxElements)) ciphThrowInvalidSeqIndex(this, index);
}

template <class T> int xhandlesequence<T>::size() {
    return Elements<T>(*this).size();
}

template <class T> typename xhandlesequence<T>::handle_type xhandlesequence<T>::get(int index) {
    return Elements<T>(*this).get(this, index);
}

template <class T> void xhandlesequence<T>::set(int index, handle_type element) {
    // This must come before the growth check: -1 converted to 64 bits unsigned and increased by
    // one wraps to 0, which checkGrowth would accept.
    cipCheckNotNegative(index);
    checkGrowth(index, static_cast<uint64_t>(index) + 1);
    Elements<T>(*this).set(index, element);
}

template <class T> void xhandlesequence<T>::append(handle_type element) {
    int n = size();
    checkGrowth(n, static_cast<uint64_t>(n) + 1);
    // Insertion at byteCount() is the end of the list, since the base takes its position in bytes.
    xbytearray::insert(byteCount(), sizeof(handle_type), &element);
}

template <class T> void xhandlesequence<T>::add(handle_type element) {
    handle_type copy(element);
    append(copy);
}

template <class T> void xhandlesequence<T>::insert(int index, handle_type element) {
    insertElements(index, &element, 1);
}

// A null list inserts zero elements, but the index is still checked.
template <class T> void xhandlesequence<T>::insertSeq(int index, xhandlesequence* other) {
    insertElements(index, other ? reinterpret_cast<const handle_type*>(other->data()) : nullptr,
                   other ? other->byteCount() / sizeof(handle_type) : 0);
}

template <class T> void xhandlesequence<T>::insertElements(int index, const handle_type* from, uint64_t n) {
    cipCheckNotNegative(index);
    const uint64_t count = static_cast<uint64_t>(size());
    // An index past the end counts the gap as well: with 3 elements, inserting 2 at index 5 is
    // checked as 7, and at index 1 as 5.
    checkGrowth(index, std::max(static_cast<uint64_t>(index), count) + n);
    Elements<T>(*this).insert(index, from, n);
}

template <class T> void xhandlesequence<T>::remove(int from, int to) {
    Elements<T>(*this).remove(from, to);
}

template <class T> void xhandlesequence<T>::clear() {
    Elements<T>(*this).clear();
}

// The member bodies are defined in this source file, so other sources can link only against the
// element types instantiated here. A new kind of list needs its own line, besides its record and
// class definition.
template class xhandlesequence<KPointUV>;
template class xhandlesequence<KPoint3D>;
template class xhandlesequence<KVectorUV>;
template class xhandlesequence<KVector3D>;
template class xhandlesequence<KSingularity>;
template class xhandlesequence<KMatrix3D>;
template class xhandlesequence<KObj>;

CIP_DEFINE_CREATABLE_CLASS(KPointUVList, kPointUVList, xobject)
CIP_DEFINE_CREATABLE_CLASS(KPoint3DList, kPoint3DList, xobject)
CIP_DEFINE_CREATABLE_CLASS(KVectorUVList, kVectorUVList, xobject)
CIP_DEFINE_CREATABLE_CLASS(KVector3DList, kVector3DList, xobject)
CIP_DEFINE_CREATABLE_CLASS(KSingularityList, kSingularityList, xobject)
CIP_DEFINE_CREATABLE_CLASS(KMatrix3DList, kMatrix3DList, xobject)
CIP_DEFINE_CREATABLE_CLASS(KObjList, kObjList, xobject)
