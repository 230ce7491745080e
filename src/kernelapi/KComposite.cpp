// Boxes, rays, singularities and evaluation records: records, copying getters and setters.
#include "vbase/kernelapi/KComposite.h"

#include "kernelapi/kkTransformMath.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KXException.h"

#include <cmath>

namespace {

// Holds small geometric records as plain double arrays and trades their points and vectors as
// handles. Getters build a handle from the stored numbers, and most setters go through readInto,
// which copies numbers in and lets a null handle pass without effect. The kk classes fill the same
// fields from raw arrays; the two evaluation records take null pointers there and turn them into
// zeros. KRay is stricter than the rest: it refuses a null or too short direction and stores a
// scaled one, on which Eval relies.
constexpr cipStructDesc kBoxUV = {"KBase::BoxUV",
                                  true,
                                  {},
                                  {CIP_ATTR(KBoxUV, "MinPoint", cipRttiOf<KPointUV>, 0, GetMinPoint),
                                   CIP_ATTR(KBoxUV, "MaxPoint", cipRttiOf<KPointUV>, 0, GetMaxPoint)}};
constexpr cipStructDesc kBox3D = {"KBase::Box3D",
                                  true,
                                  {},
                                  {CIP_ATTR(KBox3D, "MinPoint", cipRttiOf<KPoint3D>, 0, GetMinPoint),
                                   CIP_ATTR(KBox3D, "MaxPoint", cipRttiOf<KPoint3D>, 0, GetMaxPoint)}};
constexpr cipStructDesc kRay = {"KBase::Ray",
                                true,
                                {},
                                {CIP_ATTR(KRay, "Origin", cipRttiOf<KPoint3D>, 0, GetOrigin),
                                 CIP_ATTR(KRay, "Direction", cipRttiOf<KVector3D>, 0, GetDirection)}};
// This record lists only the two numbers; the flag that kkSingularity stores in m_constantU is not
// one of its attributes.
constexpr cipStructDesc kSingularity = {
    "KBase::Singularity",
    true,
    {},
    {CIP_ATTR(KSingularity, "Parameter", cipGetRtti_real, 0, GetParameter),
     CIP_ATTR(KSingularity, "Delta", cipGetRtti_real, 0, GetDelta)}};
constexpr cipStructDesc kCurveEvalData = {
    "KBase::CurveEvalData",
    true,
    {},
    {CIP_ATTR(KCurveEvalData, "Parameter", cipGetRtti_real, 0, GetParameter),
     CIP_ATTR(KCurveEvalData, "Point3D", cipRttiOf<KPoint3D>, 0, GetPoint3D),
     CIP_ATTR(KCurveEvalData, "Deriv1", cipRttiOf<KVector3D>, 0, GetDeriv1),
     CIP_ATTR(KCurveEvalData, "Deriv2", cipRttiOf<KVector3D>, 0, GetDeriv2)}};
constexpr cipStructDesc kSurfaceEvalData = {
    "KBase::SurfaceEvalData",
    true,
    {},
    {CIP_ATTR(KSurfaceEvalData, "PointUV", cipRttiOf<KPointUV>, 0, GetPointUV),
     CIP_ATTR(KSurfaceEvalData, "Point3D", cipRttiOf<KPoint3D>, 0, GetPoint3D),
     CIP_ATTR(KSurfaceEvalData, "UDeriv", cipRttiOf<KVector3D>, 0, GetUDeriv),
     CIP_ATTR(KSurfaceEvalData, "VDeriv", cipRttiOf<KVector3D>, 0, GetVDeriv),
     CIP_ATTR(KSurfaceEvalData, "UUDeriv", cipRttiOf<KVector3D>, 0, GetUUDeriv),
     CIP_ATTR(KSurfaceEvalData, "UVDeriv", cipRttiOf<KVector3D>, 0, GetUVDeriv),
     CIP_ATTR(KSurfaceEvalData, "VVDeriv", cipRttiOf<KVector3D>, 0, GetVVDeriv),
     CIP_ATTR(KSurfaceEvalData, "Normal", cipRttiOf<KVector3D>, 0, GetNormal)}};

/// Copies the elements of a non-null value into the field; a null handle leaves it.
template <class V, int N> void readInto(const xrchandle<V>& h, double (&field)[N]) {
    // Returning early makes null mean "no change" for the setters built on this, so they cannot be
    // used to reset a field. A box created with a null corner keeps whatever the new object
    // started with there.
    if (h.isNull()) return;
    for (int i = 0; i < N; ++i)
        field[i] = h->Get(i);
}

/// Three doubles from a pointer, or zeros for null.
void copy3(double (&field)[3], const double* from) {
    // Unlike readInto, this overwrites the field in both cases, so a constructor that uses it
    // leaves no element unset.
    for (int i = 0; i < 3; ++i)
        field[i] = from ? from[i] : 0;
}

xrchandle<KPoint3D> point(const double (&v)[3]) {
    return kkPoint3D::Create(v);
}
xrchandle<KVector3D> vector(const double (&v)[3]) {
    return kkVector3D::Create(v);
}

/// The length a ray divides by: the plain length where it is finite and not zero (the common
/// case), else the overflow-safe one, so huge directions do not collapse to zero.
double rayLength(const double v[3]) {
    // For (1e200, 0, 0) the square passes the range of a double, so the plain length is not finite
    // and the second form is taken. Squares that underflow to zero fail the l > 0 test and take
    // the same way. The result can still be zero for a zero vector, so a caller has to rule that
    // out before dividing.
    double l = kkmath::PlainLength(v);
    return std::isfinite(l) && l > 0 ? l : kkmath::SafeLength(v);
}

} // namespace

KK_DEFINE_CLASS(KBoxUV, kBoxUV, xobject)
KK_DEFINE_CLASS(KBox3D, kBox3D, xobject)
KK_DEFINE_CLASS(KRay, kRay, xobject)
KK_DEFINE_CLASS(KSingularity, kSingularity, xobject)
KK_DEFINE_CLASS(KCurveEvalData, kCurveEvalData, xobject)
KK_DEFINE_CLASS(KSurfaceEvalData, kSurfaceEvalData, xobject)

// Boxes.

xrchandle<KBoxUV> KBoxUV::Create(xrchandle<KPointUV> minimum, xrchandle<KPointUV> maximum) {
    // The corners are stored as given: nothing compares them or swaps them, so a caller that needs
    // minimum below maximum must pass them in that order.
    xrchandle<KBoxUV> box(new KBoxUV);
    box->SetMinPoint(minimum);
    box->SetMaxPoint(maximum);
    return box;
}
xrchandle<KPointUV> KBoxUV::GetMinPoint() const {
    return kkPointUV::Create(m_min);
}
xrchandle<KPointUV> KBoxUV::GetMaxPoint() const {
    return kkPointUV::Create(m_max);
}
void KBoxUV::SetMinPoint(xrchandle<KPointUV> p) {
    readInto(p, m_min);
}
void KBoxUV::SetMaxPoint(xrchandle<KPointUV> p) {
    readInto(p, m_max);
}

xrchandle<KBox3D> KBox3D::Create(xrchandle<KPoint3D> minimum, xrchandle<KPoint3D> maximum) {
    xrchandle<KBox3D> box(new KBox3D);
    box->SetMinPoint(minimum);
    box->SetMaxPoint(maximum);
    return box;
}
xrchandle<KPoint3D> KBox3D::GetMinPoint() const {
    return point(m_min);
}
xrchandle<KPoint3D> KBox3D::GetMaxPoint() const {
    return point(m_max);
}
void KBox3D::SetMinPoint(xrchandle<KPoint3D> p) {
    readInto(p, m_min);
}
void KBox3D::SetMaxPoint(xrchandle<KPoint3D> p) {
    readInto(p, m_max);
}

// Row 0 is the minimum and row 1 the maximum. The pointer carries no row count, so the caller must
// supply both rows.
kkBoxUV::kkBoxUV(const double (*rows)[2]) {
    SetMinPoint(kkPointUV::Create(rows[0]));
    SetMaxPoint(kkPointUV::Create(rows[1]));
}
xrchandle<KBoxUV> kkBoxUV::Create(const double (*rows)[2]) {
    return new kkBoxUV(rows);
}
// Same row order as kkBoxUV, with three numbers to a row.
kkBox3D::kkBox3D(const double (*rows)[3]) {
    SetMinPoint(kkPoint3D::Create(rows[0]));
    SetMaxPoint(kkPoint3D::Create(rows[1]));
}
xrchandle<KBox3D> kkBox3D::Create(const double (*rows)[3]) {
    return new kkBox3D(rows);
}

// Rays.

xrchandle<KRay> KRay::Create(xrchandle<KPoint3D> origin, xrchandle<KVector3D> direction) {
    // Bad input gives a null ray here, while SetDirection throws for it, so callers of Create must
    // test the result.
    if (origin.isNull() || direction.isNull()) return nullptr;
    double d[3] = {direction->Get(0), direction->Get(1), direction->Get(2)}, unit[3];
    // UnitVector serves only as a test and its output is dropped; SetDirection scales the original
    // vector itself.
    if (!kkmath::UnitVector(d, unit)) return nullptr;
    xrchandle<KRay> ray(new KRay);
    ray->SetOrigin(origin);
    ray->SetDirection(direction);
    return ray;
}
xrchandle<KPoint3D> KRay::GetOrigin() const {
    return point(m_origin);
}
xrchandle<KVector3D> KRay::GetDirection() const {
    return vector(m_direction);
}
void KRay::SetOrigin(xrchandle<KPoint3D> origin) {
    // A null origin is ignored, whereas a null direction raises an exception in SetDirection.
    readInto(origin, m_origin);
}
void KRay::SetDirection(xrchandle<KVector3D> direction) {
    if (direction.isNull()) ThrowInvalidArg(1, 0);
    double d[3] = {direction->Get(0), direction->Get(1), direction->Get(2)};
    // The comparison is written as a negated >= so that a NaN length, which fails every
    // comparison, is refused too. Both checks come before the first write, so a refused direction
    // leaves the old one in place.
    if (!(kkmath::SafeLength(d) >= kkmath::kLengthTolerance)) ThrowInvalidArg(1, 0);
    // The stored direction has length one: (0, 3, 4) has length 5 and is kept as (0, 0.6, 0.8).
    // The length passed in is lost, and GetDirection returns the scaled vector.
    double l = rayLength(d);
    for (int i = 0; i < 3; ++i)
        m_direction[i] = d[i] / l;
}
xrchandle<KPoint3D> KRay::Eval(double t) const {
    // The length is taken again and divided out, so t measures distance along the ray even if the
    // stored vector is not exactly of length one. From origin (1, 0, 0) with direction (0, 0.6,
    // 0.8), t = 10 gives (1, 6, 8).
    double l = rayLength(m_direction);
    double p[3];
    // A zero direction would mean dividing by zero; it contributes 0 instead, and a finite t then
    // yields the origin.
    for (int i = 0; i < 3; ++i)
        p[i] = (l > 0 ? m_direction[i] / l : 0) * t + m_origin[i];
    return kkPoint3D::Create(p);
}

// Singularities and evaluation records.

kkSingularity::kkSingularity(bool constantU, double parameter, double delta) {
    m_constantU = constantU ? 1 : 0;
    m_parameter = parameter;
    m_delta = delta;
}
xrchandle<KSingularity> kkSingularity::Create(bool constantU, double parameter, double delta) {
    return new kkSingularity(constantU, parameter, delta);
}

xrchandle<KPoint3D> KCurveEvalData::GetPoint3D() const {
    return point(m_point);
}
void KCurveEvalData::SetPoint3D(xrchandle<KPoint3D> p) {
    readInto(p, m_point);
}
xrchandle<KVector3D> KCurveEvalData::GetDeriv1() const {
    return vector(m_deriv1);
}
void KCurveEvalData::SetDeriv1(xrchandle<KVector3D> v) {
    readInto(v, m_deriv1);
}
xrchandle<KVector3D> KCurveEvalData::GetDeriv2() const {
    return vector(m_deriv2);
}
void KCurveEvalData::SetDeriv2(xrchandle<KVector3D> v) {
    readInto(v, m_deriv2);
}

// Each pointer may be null on its own, and its field is then zero. A record made without a second
// derivative therefore returns a zero vector from GetDeriv2, which a reader cannot tell from a
// derivative that really is zero.
kkCurveEvalData::kkCurveEvalData(double parameter, const double* p, const double* d1, const double* d2) {
    m_parameter = parameter;
    copy3(m_point, p);
    copy3(m_deriv1, d1);
    copy3(m_deriv2, d2);
}
xrchandle<KCurveEvalData> kkCurveEvalData::Create(double parameter, const double* p, const double* d1,
                                                  const double* d2) {
    return new kkCurveEvalData(parameter, p, d1, d2);
}

xrchandle<KPointUV> KSurfaceEvalData::GetPointUV() const {
    return kkPointUV::Create(m_uv);
}
void KSurfaceEvalData::SetPointUV(xrchandle<KPointUV> uv) {
    readInto(uv, m_uv);
}
xrchandle<KPoint3D> KSurfaceEvalData::GetPoint3D() const {
    return point(m_point);
}
void KSurfaceEvalData::SetPoint3D(xrchandle<KPoint3D> p) {
    readInto(p, m_point);
}
// Defines a getter and a setter for one vector field. Since it makes both, the normal, which has
// just a getter here, is written out after the uses.
#define KK_SURFACE_VECTOR(Name, field)                                                                       \
    xrchandle<KVector3D> KSurfaceEvalData::Get##Name() const {                                               \
        return vector(field);                                                                                \
    }                                                                                                        \
    void KSurfaceEvalData::Set##Name(xrchandle<KVector3D> v) {                                               \
        readInto(v, field);                                                                                  \
    }
// The mixed derivative lives in m_uvd because m_uv is the parameter point.
KK_SURFACE_VECTOR(UDeriv, m_u)
KK_SURFACE_VECTOR(VDeriv, m_v)
KK_SURFACE_VECTOR(UUDeriv, m_uu)
KK_SURFACE_VECTOR(UVDeriv, m_uvd)
KK_SURFACE_VECTOR(VVDeriv, m_vv)
xrchandle<KVector3D> KSurfaceEvalData::GetNormal() const {
    return vector(m_normal);
}

// The array first holds the U and V derivatives as two rows, and second holds UU, UV and VV as
// three rows, in that order. Passing null for a group zeroes all its vectors; a group cannot be
// given in part.
kkSurfaceEvalData::kkSurfaceEvalData(const double* uv, const double* p, const double (*first)[3],
                                     const double (*second)[3], const double* normal) {
    // The parameter point has two numbers, so copy3 does not fit and its null rule is repeated
    // here.
    for (int i = 0; i < 2; ++i)
        m_uv[i] = uv ? uv[i] : 0;
    copy3(m_point, p);
    // The group pointer is tested before it is indexed, since taking a row of a null array is
    // undefined; copy3 then sees a null row and writes zeros.
    copy3(m_u, first ? first[0] : nullptr);
    copy3(m_v, first ? first[1] : nullptr);
    copy3(m_uu, second ? second[0] : nullptr);
    copy3(m_uvd, second ? second[1] : nullptr);
    copy3(m_vv, second ? second[2] : nullptr);
    copy3(m_normal, normal);
}
xrchandle<KSurfaceEvalData> kkSurfaceEvalData::Create(const double* uv, const double* p,
                                                      const double (*first)[3], const double (*second)[3],
                                                      const double* normal) {
    return new kkSurfaceEvalData(uv, p, first, second, normal);
}
