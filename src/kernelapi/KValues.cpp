// Points, vectors and colours: records, checked element access and factories.
#include "vbase/kernelapi/KValues.h"

#include "cip/cipElementArray.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrtti.h"

namespace {

/// Raises the object model's index errors for an index outside 0 .. count - 1.
void checkElementIndex(xobject* self, int index, int count) {
    // A caller may index its array once this returns: with a count of 3, index 2 passes, while 3
    // and -1 each raise their own error.
    cipCheckNotNegative(index);
    if (index >= count) ciphThrowInvalidArrayIndex(self, 0, index);
}

/// The array record's element reader: the element at the first index, through the checked `Get`.
template <class C> xany readElement(xobject* object, const int32_t* indices) {
    // Only the first index is used, because each record below lists a single extent. No range
    // check is needed here, since Get makes it before it touches the array.
    return cipReadAs<C>(object, cipNoObjectValue(object),
                        [indices](C* c) { return xany(static_cast<xreal>(c->Get(indices[0]))); });
}

/// Stores the first V::kCount doubles of `elements` in the value, one by one through `Set`.
template <class V> void storeElements(V& value, const double* elements) {
    // The number of doubles read comes from V::kCount and not from the caller, so the pointer must
    // reach at least that many values.
    for (int i = 0; i < V::kCount; ++i)
        value.Set(i, elements[i]);
}

// The extent in braces, 2 or 3, is what the record states about the class, while Get and Set check
// against the class's own kCount. Change the two together.
constexpr cipArrayDesc kPointUV = {"KBase::PointUV", true, {2}, cipGetRtti_real, 0, readElement<KPointUV>};
constexpr cipArrayDesc kVectorUV = {"KBase::VectorUV", true, {2}, cipGetRtti_real, 0, readElement<KVectorUV>};
constexpr cipArrayDesc kPoint3D = {"KBase::Point3D", true, {3}, cipGetRtti_real, 0, readElement<KPoint3D>};
constexpr cipArrayDesc kVector3D = {"KBase::Vector3D", true, {3}, cipGetRtti_real, 0, readElement<KVector3D>};
constexpr cipArrayDesc kColorRGB = {"KBase::ColorRGB", true, {3}, cipGetRtti_real, 0, readElement<KColorRGB>};

} // namespace

// Both accessors check the index before touching m_elems, so a rejected Set leaves the stored
// values as they were. The const_cast is there because the check takes a mutable xobject pointer
// to report the object. kCount resolves inside Self, which lets one macro body serve classes of
// different sizes.
#define KK_DEFINE_REAL_VALUE(Self, desc)                                                                     \
    CIP_DEFINE_CREATABLE_CLASS(Self, desc, xobject)                                                          \
    double Self::Get(int index) const {                                                                      \
        checkElementIndex(const_cast<Self*>(this), index, kCount);                                           \
        return m_elems[index];                                                                               \
    }                                                                                                        \
    void Self::Set(int index, double value) {                                                                \
        checkElementIndex(this, index, kCount);                                                              \
        m_elems[index] = value;                                                                              \
    }

// The two arguments differ only in the case of their first letter: the class comes first, then its
// record from the anonymous namespace above.
KK_DEFINE_REAL_VALUE(KPointUV, kPointUV)
KK_DEFINE_REAL_VALUE(KVectorUV, kVectorUV)
KK_DEFINE_REAL_VALUE(KPoint3D, kPoint3D)
KK_DEFINE_REAL_VALUE(KVector3D, kVector3D)
KK_DEFINE_REAL_VALUE(KColorRGB, kColorRGB)

template <class I> kkRealValue<I>::kkRealValue(const Elements& elements) : kkRealValue(elements.data()) {}
template <class I> kkRealValue<I>::kkRealValue(const double* elements) {
    storeElements<I>(*this, elements);
}

// The constructor bodies are visible in this source file only, so each value type whose
// constructors are used elsewhere needs its instantiation here.
template class kkRealValue<KPoint3D>;
template class kkRealValue<KVector3D>;
template class kkRealValue<KPointUV>;
template class kkRealValue<KVectorUV>;

// The object built is a kkPoint3D, handed out through a handle to KPoint3D. KCreatePoint3D below
// makes its object through KPoint3D::create instead.
xrchandle<KPoint3D> kkPoint3D::Create(double x, double y, double z) {
    return new kkPoint3D(x, y, z);
}
xrchandle<KPoint3D> kkPoint3D::Create(const double* xyz) {
    return new kkPoint3D(xyz);
}
void kkPoint3D::GetPoint(xrchandle<KPoint3D> point, double (&xyz)[3]) {
    // A null handle leaves xyz unchanged, so a caller that may pass one must fill the array
    // beforehand.
    if (point.isNull()) return;
    for (int i = 0; i < 3; ++i)
        xyz[i] = point->Get(i);
}

xrchandle<KVector3D> kkVector3D::Create(double x, double y, double z) {
    return new kkVector3D(x, y, z);
}
xrchandle<KVector3D> kkVector3D::Create(const double* xyz) {
    return new kkVector3D(xyz);
}

xrchandle<KPointUV> kkPointUV::Create(double u, double v) {
    return new kkPointUV(u, v);
}
xrchandle<KPointUV> kkPointUV::Create(const double* uv) {
    return new kkPointUV(uv);
}

namespace {
/// A new object of class T in a handle, then its elements stored one by one through `Set`.
template <class T, class... E> xrchandle<T> makeValue(E... elements) {
    // The handle holds the object before any element is stored, so an exception from Set still
    // releases it.
    xrchandle<T> h(T::create());
    // The array is as long as the argument list, while storeElements reads T::kCount values. The
    // number of arguments must therefore equal kCount, as in the factories below.
    const double values[] = {elements...};
    storeElements(*h, values);
    return h;
}
} // namespace

xrchandle<KPointUV> KCreatePointUV(double u, double v) {
    return makeValue<KPointUV>(u, v);
}
xrchandle<KVectorUV> KCreateVectorUV(double u, double v) {
    return makeValue<KVectorUV>(u, v);
}
xrchandle<KPoint3D> KCreatePoint3D(double x, double y, double z) {
    return makeValue<KPoint3D>(x, y, z);
}
xrchandle<KVector3D> KCreateVector3D(double x, double y, double z) {
    return makeValue<KVector3D>(x, y, z);
}
xrchandle<KColorRGB> KCreateColorRGB(double red, double green, double blue) {
    return makeValue<KColorRGB>(red, green, blue);
}
