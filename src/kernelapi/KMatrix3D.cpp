// 4x4 matrices: checked element access, factories and the transform operations.
#include "vbase/kernelapi/KMatrix3D.h"

#include "kernelapi/kkTransformMath.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KCsys.h"
#include "vbase/kernelapi/KXException.h"

#include <cmath>
#include <cstring>

namespace {

// Stores a 4x4 matrix of doubles and computes with it, mostly by converting to a
// kkmath::Transform, calling the math helper and converting back. kkMatrixAccess is the shared
// route for both directions and works on the elements without index checks, which Get and Set do
// make. Results are new matrices, and the operands are left as they were. Where an operation
// cannot give a result, several methods return the matrix of KMatrix3D::Create instead of
// throwing.
constexpr cipStructDesc kMatrix3D = {"KBase::Matrix3D", true, {}, {}};

/// The code of a matrix row or column outside 0 to 3.
constexpr int kBadMatrixIndex = 35;

// The first number passed on tells which argument is wrong. The row is tested first, so Get(5, 7)
// reports argument 1.
void checkIndexes(int row, int column) {
    if (row < 0 || row > 3) ThrowInvalidArg(1, kBadMatrixIndex);
    if (column < 0 || column > 3) ThrowInvalidArg(2, kBadMatrixIndex);
}

} // namespace

/// Reads and writes the elements of any matrix inside this file.
struct kkMatrixAccess {
    static const double (*of(const KMatrix3D& m))[4] { return m.m_elems; }
    static xrchandle<KMatrix3D> make(const double (*rows)[4]) {
        // The identity diagonal is not requested because all sixteen elements are overwritten
        // next.
        kkMatrix3D* m = new kkMatrix3D(false);
        std::memcpy(m->m_elems, rows, sizeof m->m_elems);
        return m;
    }
    static xrchandle<KMatrix3D> make(const kkmath::Transform& x) {
        kkMatrix3D* m = new kkMatrix3D(false);
        kkmath::ToMatrix(x, m->m_elems);
        return m;
    }
    static kkmath::Transform transform(const KMatrix3D& m) {
        kkmath::Transform x;
        kkmath::FromMatrix(m.m_elems, &x);
        return x;
    }
};

KK_DEFINE_CLASS(KMatrix3D, kMatrix3D, xobject)

double KMatrix3D::Get(int row, int column) const {
    checkIndexes(row, column);
    return m_elems[row][column];
}

void KMatrix3D::Set(int row, int column, double value) {
    checkIndexes(row, column);
    m_elems[row][column] = value;
}

xrchandle<KMatrix3D> KMatrix3D::Create() {
    // This is not an identity matrix: with false the constructor sets no diagonal. Multiplying by
    // null, a failed mirror and a failed inverse all return it, so a caller must not take it for
    // "no change".
    return new kkMatrix3D(false);
}

xrchandle<KMatrix3D> KMatrix3D::CreateTranslationMatrix(double x, double y, double z) {
    const double p[3] = {x, y, z};
    kkmath::Transform t;
    kkmath::Translation(p, &t);
    return kkMatrixAccess::make(t);
}

xrchandle<KMatrix3D> KMatrix3D::CreateRotationMatrix(double angle, xrchandle<KVector3D> axis,
                                                     xrchandle<KPoint3D> point) {
    // The defaults stand in for null arguments: the Z direction as axis and the origin as point.
    // The angle is in radians, as std::sin and std::cos expect.
    double k[3] = {0, 0, 1}, p[3] = {0, 0, 0};
    if (!axis.isNull())
        for (int i = 0; i < 3; ++i)
            k[i] = axis->Get(i);
    if (!point.isNull())
        for (int i = 0; i < 3; ++i)
            p[i] = point->Get(i);
    kkmath::Transform r;
    // A zero axis would give cos(angle) times the identity, which is no rotation.
    if (!kkmath::LineRotation(std::sin(angle), std::cos(angle), k, p, &r)) ThrowInvalidArg(2, 0);
    return kkMatrixAccess::make(r);
}

xrchandle<KMatrix3D> KMatrix3D::CreateMirrorTransformation(xrchandle<KCsys> csys) {
    if (csys.isNull()) ThrowInvalidArg(1, 0);
    xrchandle<KVector3D> axes[3] = {csys->GetXAxis(), csys->GetYAxis(), csys->GetZAxis()};
    xrchandle<KPoint3D> origin = csys->GetOrigin();
    kkmath::Transform f;
    // Lays the axes out as columns, as KCsys stores them, with the origin as the translation.
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r)
            f.R[r][c] = axes[c]->Get(r);
        f.t[c] = origin->Get(c);
    }
    kkmath::Transform m;
    if (!kkmath::Mirror(f, &m)) return Create();
    return kkMatrixAccess::make(m);
}

xrchandle<KMatrix3D> KMatrix3D::MultiplyMatrix(xrchandle<KMatrix3D> other) const {
    if (other.isNull()) return Create();
    double r[4][4];
    // This matrix is the first factor and the other the second; the order matters, as matrix
    // products do not commute.
    kkmath::MatrixProduct(m_elems, kkMatrixAccess::of(*other), r);
    return kkMatrixAccess::make(r);
}

xrchandle<KVector3D> KMatrix3D::MultiplyVector(xrchandle<KVector3D> v) const {
    if (v.isNull()) return kkVector3D::Create(0, 0, 0);
    double in[3] = {v->Get(0), v->Get(1), v->Get(2)}, w[3];
    // Only the upper left 3x3 part is used, so a translation does not move a vector. With rows (0,
    // -1, 0), (1, 0, 0) and (0, 0, 1) there, (1, 0, 0) becomes (0, 1, 0).
    for (int i = 0; i < 3; ++i)
        w[i] = m_elems[i][0] * in[0] + m_elems[i][1] * in[1] + m_elems[i][2] * in[2];
    return kkVector3D::Create(w);
}

xrchandle<KMatrix3D> KMatrix3D::Inverse() const {
    kkmath::Transform x = kkMatrixAccess::transform(*this), inv;
    if (!kkmath::SimilarityInverse(&x, &inv)) return Create();
    return kkMatrixAccess::make(inv);
}

xrchandle<KVector3D> KMatrix3D::GetRotationAxis() const {
    double axis[3] = {0, 0, 0}, angle;
    // The axis is cleared again on failure, so that a partly written value cannot reach the
    // caller.
    if (!kkmath::RotationAxisAngle(kkMatrixAccess::transform(*this), axis, &angle))
        axis[0] = axis[1] = axis[2] = 0;
    return kkVector3D::Create(axis);
}

double KMatrix3D::GetRotationAngle() const {
    double axis[3], angle = 0;
    // Failure returns 0, the same as no rotation; a zero vector from GetRotationAxis tells that
    // the axis could not be found.
    if (!kkmath::RotationAxisAngle(kkMatrixAccess::transform(*this), axis, &angle)) return 0;
    return angle;
}

kkMatrix3D::kkMatrix3D(bool identity) {
    // Only the diagonal is written; the other elements keep the values the object started with.
    if (identity)
        for (int i = 0; i < 4; ++i)
            m_elems[i][i] = 1;
}

xrchandle<KMatrix3D> kkMatrix3D::Create(xrchandle<KMatrix3D> other) {
    if (other.isNull()) return KMatrix3D::Create();
    return kkMatrixAccess::make(kkMatrixAccess::of(*other));
}

xrchandle<KMatrix3D> kkMatrix3D::Create(const double (*rows)[4]) {
    return kkMatrixAccess::make(rows);
}

// The row width picks the overload: three columns mean a transform, four a full matrix. The rows
// must cover a whole Transform, rotation first and translation last, as KCsys passes them.
xrchandle<KMatrix3D> kkMatrix3D::Create(const double (*transform)[3]) {
    kkmath::Transform x;
    std::memcpy(&x, transform, sizeof x);
    return kkMatrixAccess::make(x);
}

xrchandle<KMatrix3D> KCreateMatrix3D(double m00, double m01, double m02, double m03, double m10, double m11,
                                     double m12, double m13, double m20, double m21, double m22, double m23,
                                     double m30, double m31, double m32, double m33) {
    const double rows[4][4] = {
        {m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}};
    return kkMatrix3D::Create(rows);
}
