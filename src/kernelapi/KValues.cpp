// Points, vectors and colours: records, checked element access and factories.
#include "vbase/kernelapi/KValues.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrtti.h"

namespace {

/// Raises the object model's index errors for an index outside 0 .. count - 1.
void checkElementIndex(xobject* self, int index, int count) {
    if (index < 0) ciphThrowNegativeIndex(index);
    if (index >= count) ciphThrowInvalidArrayIndex(self, 0, index);
}

/// The array record's element reader: the element at the first index, through the checked `Get`.
template <class C> xany readElement(xobject* object, const int32_t* indices) {
    C* c = C::cast(object);
    if (cipIsNoObject(c)) return xany(c == nullptr ? xany::tNil : xany::tUninit);
    xrchandle<C> hold(c);
    return xany(static_cast<xreal>(c->Get(indices[0])));
}

constexpr cipArrayDesc kPointUV = {"KBase::PointUV", true, {2}, cipGetRtti_real, 0, readElement<KPointUV>};
constexpr cipArrayDesc kVectorUV = {"KBase::VectorUV", true, {2}, cipGetRtti_real, 0, readElement<KVectorUV>};
constexpr cipArrayDesc kPoint3D = {"KBase::Point3D", true, {3}, cipGetRtti_real, 0, readElement<KPoint3D>};
constexpr cipArrayDesc kVector3D = {"KBase::Vector3D", true, {3}, cipGetRtti_real, 0, readElement<KVector3D>};
constexpr cipArrayDesc kColorRGB = {"KBase::ColorRGB", true, {3}, cipGetRtti_real, 0, readElement<KColorRGB>};

} // namespace

#define KK_DEFINE_REAL_VALUE(Self, desc)                                                                     \
    CIP_DEFINE_CLASS(Self, desc, xobject)                                                                    \
    Self* Self::create() {                                                                                   \
        return new Self;                                                                                     \
    }                                                                                                        \
    double Self::Get(int index) const {                                                                      \
        checkElementIndex(const_cast<Self*>(this), index, kCount);                                           \
        return m_elems[index];                                                                               \
    }                                                                                                        \
    void Self::Set(int index, double value) {                                                                \
        checkElementIndex(this, index, kCount);                                                              \
        m_elems[index] = value;                                                                              \
    }

KK_DEFINE_REAL_VALUE(KPointUV, kPointUV)
KK_DEFINE_REAL_VALUE(KVectorUV, kVectorUV)
KK_DEFINE_REAL_VALUE(KPoint3D, kPoint3D)
KK_DEFINE_REAL_VALUE(KVector3D, kVector3D)
KK_DEFINE_REAL_VALUE(KColorRGB, kColorRGB)

kkPoint3D::kkPoint3D(double x, double y, double z) {
    Set(0, x);
    Set(1, y);
    Set(2, z);
}
kkPoint3D::kkPoint3D(const double* xyz) : kkPoint3D(xyz[0], xyz[1], xyz[2]) {}
xrchandle<KPoint3D> kkPoint3D::Create(double x, double y, double z) {
    return new kkPoint3D(x, y, z);
}
xrchandle<KPoint3D> kkPoint3D::Create(const double* xyz) {
    return new kkPoint3D(xyz);
}
void kkPoint3D::GetPoint(xrchandle<KPoint3D> point, double (&xyz)[3]) {
    if (point.isNull()) return;
    for (int i = 0; i < 3; ++i)
        xyz[i] = point->Get(i);
}

kkVector3D::kkVector3D(double x, double y, double z) {
    Set(0, x);
    Set(1, y);
    Set(2, z);
}
kkVector3D::kkVector3D(const double* xyz) : kkVector3D(xyz[0], xyz[1], xyz[2]) {}
xrchandle<KVector3D> kkVector3D::Create(double x, double y, double z) {
    return new kkVector3D(x, y, z);
}
xrchandle<KVector3D> kkVector3D::Create(const double* xyz) {
    return new kkVector3D(xyz);
}

kkPointUV::kkPointUV(double u, double v) {
    Set(0, u);
    Set(1, v);
}
kkPointUV::kkPointUV(const double* uv) : kkPointUV(uv[0], uv[1]) {}
xrchandle<KPointUV> kkPointUV::Create(double u, double v) {
    return new kkPointUV(u, v);
}
xrchandle<KPointUV> kkPointUV::Create(const double* uv) {
    return new kkPointUV(uv);
}

kkVectorUV::kkVectorUV(double u, double v) {
    Set(0, u);
    Set(1, v);
}
kkVectorUV::kkVectorUV(const double* uv) : kkVectorUV(uv[0], uv[1]) {}

namespace {
/// A new object of class T in a handle, then its elements stored one by one through `Set`.
template <class T, class... V> xrchandle<T> makeValue(V... values) {
    xrchandle<T> h(T::create());
    int i = 0;
    ((h->Set(i++, values)), ...);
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
