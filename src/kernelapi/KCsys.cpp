// Coordinate systems: the perpendicular-axes factory, axis access, normalising and matrices.
#include "vbase/kernelapi/KCsys.h"

#include "kernelapi/kkTransformMath.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/KXException_i.h"

#include <cmath>
#include <cstring>

namespace {

// Keeps a coordinate system as four rows of three doubles: the axes are the columns of the first
// three rows, and the last row is the origin. That is also the layout of kkmath::Transform, so
// values move between the two by memcpy. Create demands perpendicular axes and derives Z, while
// SetAxes and SetMatrix3D store without that test. Normalize can then be called to make the stored
// axes perpendicular and of length one.
constexpr cipStructDesc kCsys = {
    "KBase::Csys", true, {}, {CIP_ATTR(KCsys, "Matrix3D", cipRttiOf<KMatrix3D>, 0, GetMatrix3D)}};

/// Raises the plain kernel exception of a degenerate coordinate system.
[[noreturn]] void throwPlain() {
    xthrow(xrcunihandle<xthrowable>(new KXException_i));
}

// A null axis reads as zeros. In Create it therefore passes the perpendicularity test and ends as
// a zero column, with Z zero as well.
void read3(const xrchandle<KVector3D>& v, double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = v.isNull() ? 0 : v->Get(i);
}

} // namespace

KK_DEFINE_CLASS(KCsys, kCsys, xobject)

xrchandle<KCsys> KCsys::Create(xrchandle<KPoint3D> origin, xrchandle<KVector3D> xAxis,
                               xrchandle<KVector3D> yAxis) {
    double x[3], y[3], z[3];
    read3(xAxis, x);
    read3(yAxis, y);
    // The test is on the vectors as passed, so it scales with their lengths.
    if (std::fabs(kkmath::Dot(x, y)) > kkmath::kLengthTolerance) throwPlain();
    // An axis shorter than the tolerance becomes (0, 0, 0), and so does Z with it.
    kkmath::UnitVector(x, x);
    kkmath::UnitVector(y, y);
    // Z is X cross Y, which makes the system right-handed: (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
    kkmath::Cross(x, y, z);
    xrchandle<KCsys> c(new kkCsys);
    c->SetAxes(kkVector3D::Create(x), kkVector3D::Create(y), kkVector3D::Create(z));
    c->SetOrigin(origin);
    return c;
}

xrchandle<KVector3D> KCsys::GetXAxis() const {
    return KCreateVector3D(m_values[0][0], m_values[1][0], m_values[2][0]);
}
xrchandle<KVector3D> KCsys::GetYAxis() const {
    return KCreateVector3D(m_values[0][1], m_values[1][1], m_values[2][1]);
}
xrchandle<KVector3D> KCsys::GetZAxis() const {
    return KCreateVector3D(m_values[0][2], m_values[1][2], m_values[2][2]);
}
xrchandle<KPoint3D> KCsys::GetOrigin() const {
    return KCreatePoint3D(m_values[3][0], m_values[3][1], m_values[3][2]);
}

// A null axis keeps its old column, so one axis can be replaced alone. Lengths and angles are not
// checked.
void KCsys::SetAxes(xrchandle<KVector3D> x, xrchandle<KVector3D> y, xrchandle<KVector3D> z) {
    const xrchandle<KVector3D>* axes[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c)
        if (!axes[c]->isNull())
            for (int r = 0; r < 3; ++r)
                m_values[r][c] = (*axes[c])->Get(r);
}

void KCsys::SetOrigin(xrchandle<KPoint3D> origin) {
    if (origin.isNull()) return;
    for (int i = 0; i < 3; ++i)
        m_values[3][i] = origin->Get(i);
}

void KCsys::Normalize() {
    double x[3], y[3], z[3];
    for (int r = 0; r < 3; ++r) {
        x[r] = m_values[r][0];
        y[r] = m_values[r][1];
    }
    double xx = kkmath::Dot(x, x);
    // xx is the divisor below, so it must be finite and X long enough.
    if (!(std::isfinite(xx) && kkmath::SafeLength(x) >= kkmath::kLengthTolerance)) throwPlain();
    // Removes from Y its part along X, so X keeps its direction and Y turns. With X = (2, 0, 0)
    // and Y = (3, 4, 0), f is 6 / 4 = 1.5, Y becomes (0, 4, 0) and Z (0, 0, 8). The stored Z is
    // never read.
    double f = kkmath::Dot(x, y) / xx;
    for (int i = 0; i < 3; ++i)
        y[i] -= f * x[i];
    kkmath::Cross(x, y, z);
    double lx = kkmath::PlainLength(x), ly = kkmath::PlainLength(y), lz = kkmath::PlainLength(z);
    // Y along X leaves nothing to make a Y axis of.
    if (!(std::isfinite(lx) && std::isfinite(ly) && ly >= kkmath::kLengthTolerance && std::isfinite(lz) &&
          lz > 0))
        throwPlain();
    // Writing starts only after every check has passed, so an exception leaves the old axes whole.
    // The origin is not touched.
    for (int r = 0; r < 3; ++r) {
        m_values[r][0] = x[r] / lx;
        m_values[r][1] = y[r] / ly;
        m_values[r][2] = z[r] / lz;
    }
}

xrchandle<KMatrix3D> KCsys::GetMatrix3D() const {
    return kkMatrix3D::Create(m_values);
}

void KCsys::SetMatrix3D(xrchandle<KMatrix3D> matrix) {
    if (matrix.isNull()) return;
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = matrix->Get(r, c);
    kkmath::Transform x;
    kkmath::FromMatrix(m, &x);
    std::memcpy(m_values, &x, sizeof m_values);
}

// The pointer must lead to four rows, twelve doubles, because the copy takes the full size of
// m_values.
kkCsys::kkCsys(const double (*values)[3]) {
    std::memcpy(m_values, values, sizeof m_values);
}
xrchandle<KCsys> kkCsys::Create(const double (*values)[3]) {
    return new kkCsys(values);
}
xrchandle<KCsys> kkCsys::Create() {
    return new kkCsys;
}
