// The kernel lists: handle slots in a byte array, the index rules of the sequences, records.
#include "vbase/kernelapi/KLists.h"

#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrtti.h"

namespace {

inline void checkNegative(int index) {
    if (index < 0) ciphThrowNegativeIndex(index);
}

/// Byte offset of an element index, in 64 bits: never wraps.
template <class T> inline uint64_t offsetOf(int index) {
    return static_cast<uint64_t>(index) * sizeof(xrchandle<T>);
}

/// The record's size function: cast, hold the list for the call, ask it.
template <class L> int32_t listSize(xobject* object) {
    L* l = L::cast(object);
    if (cipIsNoObject(l)) return 0;
    xrchandle<L> hold(l);
    return l->size();
}

/// The record's element getter: element i as an object value (nil for a null element).
template <class L> xany listElement(xobject* object, int32_t index) {
    L* l = L::cast(object);
    if (cipIsNoObject(l)) return xany(l == nullptr ? xany::tNil : xany::tUninit);
    xrchandle<L> hold(l);
    auto e = l->get(index);
    return xany(e.isNull() ? static_cast<xobject*>(nullptr) : static_cast<xobject*>(e.get()));
}

template <class L, class T> constexpr cipSequenceDesc listSpec(const char* name) {
    return {name, true, &cipRttiOf<T>, 1, &listSize<L>, &listElement<L>};
}

constexpr cipSequenceDesc kPointUVList = listSpec<KPointUVList, KPointUV>("KBase::PointUVList");
constexpr cipSequenceDesc kPoint3DList = listSpec<KPoint3DList, KPoint3D>("KBase::Point3DList");
constexpr cipSequenceDesc kVectorUVList = listSpec<KVectorUVList, KVectorUV>("KBase::VectorUVList");
constexpr cipSequenceDesc kVector3DList = listSpec<KVector3DList, KVector3D>("KBase::Vector3DList");
constexpr cipSequenceDesc kSingularityList =
    listSpec<KSingularityList, KSingularity>("KBase::SingularityList");
constexpr cipSequenceDesc kMatrix3DList = listSpec<KMatrix3DList, KMatrix3D>("KBase::Matrix3DList");
constexpr cipSequenceDesc kObjList = listSpec<KObjList, KObj>("KCommon::ObjList");

} // namespace

template <class T>
xhandlesequence<T>::xhandlesequence()
    : xbytearray(&xbytearrayElements<handle_type>::ops, false, kInitialElements * sizeof(handle_type)) {}

template <class T> xhandlesequence<T>::~xhandlesequence() = default;

template <class T> void xhandlesequence<T>::checkGrowth(int index, uint64_t elementsAfter) {
    if (elementsAfter > static_cast<uint64_t>(kMaxElements)) ciphThrowInvalidSeqIndex(this, index);
}

template <class T> int xhandlesequence<T>::size() {
    return static_cast<int>(byteCount() / sizeof(handle_type));
}

template <class T> typename xhandlesequence<T>::handle_type xhandlesequence<T>::get(int index) {
    checkNegative(index);
    uint64_t at = offsetOf<T>(index);
    if (at >= byteCount()) ciphThrowInvalidSeqIndex(this, index);
    return *reinterpret_cast<const handle_type*>(data() + at);
}

template <class T> void xhandlesequence<T>::set(int index, handle_type element) {
    checkNegative(index);
    checkGrowth(index, static_cast<uint64_t>(index) + 1);
    write(offsetOf<T>(index), sizeof(handle_type), &element);
}

template <class T> void xhandlesequence<T>::append(handle_type element) {
    int n = size();
    checkGrowth(n, static_cast<uint64_t>(n) + 1);
    xbytearray::insert(byteCount(), sizeof(handle_type), &element);
}

template <class T> void xhandlesequence<T>::add(handle_type element) {
    handle_type copy(element);
    append(copy);
}

template <class T> void xhandlesequence<T>::insert(int index, handle_type element) {
    checkNegative(index);
    uint64_t n = static_cast<uint64_t>(size());
    checkGrowth(index, (static_cast<uint64_t>(index) > n ? static_cast<uint64_t>(index) : n) + 1);
    xbytearray::insert(offsetOf<T>(index), sizeof(handle_type), &element);
}

template <class T> void xhandlesequence<T>::insertSeq(int index, xhandlesequence* other) {
    checkNegative(index);
    uint64_t n = static_cast<uint64_t>(size());
    uint64_t added = other ? static_cast<uint64_t>(other->size()) : 0;
    checkGrowth(index, (static_cast<uint64_t>(index) > n ? static_cast<uint64_t>(index) : n) + added);
    // The byte array reads a source in its own storage out before growing, so a list may insert
    // itself.
    xbytearray::insert(offsetOf<T>(index), added * sizeof(handle_type), other ? other->data() : nullptr);
}

template <class T> void xhandlesequence<T>::remove(int from, int to) {
    checkNegative(from);
    checkNegative(to);
    xbytearray::remove(offsetOf<T>(from), offsetOf<T>(to));
}

template <class T> void xhandlesequence<T>::clear() {
    xbytearray::remove(0, byteCount());
}

template class xhandlesequence<KPointUV>;
template class xhandlesequence<KPoint3D>;
template class xhandlesequence<KVectorUV>;
template class xhandlesequence<KVector3D>;
template class xhandlesequence<KSingularity>;
template class xhandlesequence<KMatrix3D>;
template class xhandlesequence<KObj>;

#define KK_DEFINE_LIST(Self, desc)                                                                           \
    CIP_DEFINE_CLASS(Self, desc, xobject)                                                                    \
    Self* Self::create() {                                                                                   \
        return new Self();                                                                                   \
    }

KK_DEFINE_LIST(KPointUVList, kPointUVList)
KK_DEFINE_LIST(KPoint3DList, kPoint3DList)
KK_DEFINE_LIST(KVectorUVList, kVectorUVList)
KK_DEFINE_LIST(KVector3DList, kVector3DList)
KK_DEFINE_LIST(KSingularityList, kSingularityList)
KK_DEFINE_LIST(KMatrix3DList, kMatrix3DList)
KK_DEFINE_LIST(KObjList, kObjList)
