/// \file
/// Points, vectors and colours: small counted values of two or three reals.
///
/// Each class derives from `xobject` directly (not virtually), so an object is the root part
/// followed by its elements in index order. Elements are never validated: infinities and NaN are
/// stored as given. `Get` and `Set` check the index (a negative one raises cipXNegativeIndex, one
/// at or past the element count cipXInvalidArrayIndex with dimension 0). Clients make values with
/// the `KCreate*` factories; the kernel's own code uses the `kk*::Create` members. Either way the
/// returned handle holds the only reference.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"

#include <array>

/// Declares one fixed array of N reals with the class pattern, `create` (all elements 0) and element
/// access.
#define KK_REAL_VALUE_CLASS(Self, N)                                                                         \
    class VB_API Self : public xobject {                                                                     \
        CIP_DECLARE_CREATABLE_CLASS(Self);                                                                   \
        /** The number of elements. */                                                                       \
        static constexpr int kCount = N;                                                                     \
        Self() = default;                                                                                    \
        Self(const Self& other) = default;                                                                   \
        Self& operator=(const Self& other) = default;                                                        \
        /** The element at the index. */                                                                     \
        double Get(int index) const;                                                                         \
        /** Stores the value at the index. */                                                                \
        void Set(int index, double value);                                                                   \
                                                                                                             \
    private:                                                                                                 \
        double m_elems[N] = {};                                                                              \
    }

/// A point of a parameter plane: u, v.
KK_REAL_VALUE_CLASS(KPointUV, 2);
/// A vector of a parameter plane: u, v.
KK_REAL_VALUE_CLASS(KVectorUV, 2);
/// A point in space: x, y, z.
KK_REAL_VALUE_CLASS(KPoint3D, 3);
/// A vector in space: x, y, z.
KK_REAL_VALUE_CLASS(KVector3D, 3);
/// A colour: red, green, blue (any values, not limited to 0 to 1).
KK_REAL_VALUE_CLASS(KColorRGB, 3);

#undef KK_REAL_VALUE_CLASS

/// The kernel's own values of the interface class I, which they answer as. Their constructors
/// store the elements through the checked `Set`, as the free factories do.
template <class I> class VB_API kkRealValue : public I {
public:
    using Elements = std::array<double, I::kCount>;
    /// The elements in index order.
    explicit kkRealValue(const Elements& elements);
    /// From I::kCount consecutive doubles (not null).
    explicit kkRealValue(const double* elements);
};

extern template class kkRealValue<KPoint3D>;
extern template class kkRealValue<KVector3D>;
extern template class kkRealValue<KPointUV>;
extern template class kkRealValue<KVectorUV>;

/// The kernel's own points in space; objects answer as `KPoint3D`.
class VB_API kkPoint3D : public kkRealValue<KPoint3D> {
public:
    kkPoint3D(double x, double y, double z) : kkRealValue({x, y, z}) {}
    /// From three consecutive doubles (not null).
    explicit kkPoint3D(const double* xyz) : kkRealValue(xyz) {}
    static xrchandle<KPoint3D> Create(double x, double y, double z);
    static xrchandle<KPoint3D> Create(const double* xyz);
    /// Copies the point's elements into `xyz`; a null handle leaves the array as it is.
    static void GetPoint(xrchandle<KPoint3D> point, double (&xyz)[3]);
};

/// The kernel's own vectors in space; objects answer as `KVector3D`.
class VB_API kkVector3D : public kkRealValue<KVector3D> {
public:
    kkVector3D(double x, double y, double z) : kkRealValue({x, y, z}) {}
    explicit kkVector3D(const double* xyz) : kkRealValue(xyz) {}
    static xrchandle<KVector3D> Create(double x, double y, double z);
    static xrchandle<KVector3D> Create(const double* xyz);
};

/// The kernel's own parameter points; objects answer as `KPointUV`.
class VB_API kkPointUV : public kkRealValue<KPointUV> {
public:
    kkPointUV(double u, double v) : kkRealValue({u, v}) {}
    explicit kkPointUV(const double* uv) : kkRealValue(uv) {}
    static xrchandle<KPointUV> Create(double u, double v);
    static xrchandle<KPointUV> Create(const double* uv);
};

/// The kernel's own parameter vectors; objects answer as `KVectorUV`.
class VB_API kkVectorUV : public kkRealValue<KVectorUV> {
public:
    kkVectorUV(double u, double v) : kkRealValue({u, v}) {}
    explicit kkVectorUV(const double* uv) : kkRealValue(uv) {}
};

/// New values holding the arguments; the handle holds the only reference.
VB_API xrchandle<KPointUV> KCreatePointUV(double u, double v);
VB_API xrchandle<KVectorUV> KCreateVectorUV(double u, double v);
VB_API xrchandle<KPoint3D> KCreatePoint3D(double x, double y, double z);
VB_API xrchandle<KVector3D> KCreateVector3D(double x, double y, double z);
VB_API xrchandle<KColorRGB> KCreateColorRGB(double red, double green, double blue);
