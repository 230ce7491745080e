/// \file
/// 4x4 matrices of placements and motions.
///
/// Element (row, column) is stored row by row. Rows 0 to 2 hold the images of the X, Y and Z axes
/// and row 3 the translation: a point p maps to the row vector (p, 1) times the matrix. Column 3
/// is (0, 0, 0, 1) in every matrix made from a transform, and the operations that read a matrix
/// as a transform ignore it. `Inverse` is a similarity inverse: exact for a rotation times a
/// uniform scale, not for shear or non-uniform scale. Every operation returns a new matrix.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KValues.h"
#include "vbase/kernelapi/kkClass.h"

class KCsys;

class VB_API KMatrix3D : public virtual xobject {
    KK_DECLARE_CLASS(KMatrix3D);

public:
    KMatrix3D(const KMatrix3D& other) = default;
    KMatrix3D& operator=(const KMatrix3D& other) = default;

    /// The element. A row outside 0 to 3 raises KXInvalidArg (1, 35), a column outside it (2, 35).
    double Get(int row, int column) const;
    /// Stores the element, with the checks of `Get`.
    void Set(int row, int column, double value);

    /// A new matrix of zeros (not the identity).
    static xrchandle<KMatrix3D> Create();
    /// The identity with row 3 = (x, y, z).
    static xrchandle<KMatrix3D> CreateTranslationMatrix(double x, double y, double z);
    /// The rotation by the angle (radians, counter-clockwise seen from the axis's tip) about the
    /// line through the point along the axis; a null axis is (0, 0, 1), a null point the origin.
    /// An axis shorter than 1e-9 raises KXInvalidArg (2, 0).
    static xrchandle<KMatrix3D> CreateRotationMatrix(double angle, xrchandle<KVector3D> axis,
                                                     xrchandle<KPoint3D> point);
    /// The reflection in the XY plane of the coordinate system; a null handle raises KXInvalidArg
    /// (1, 0); a system that cannot be inverted (see `Inverse`) gives the zero matrix.
    static xrchandle<KMatrix3D> CreateMirrorTransformation(xrchandle<KCsys> csys);

    /// this x other; a null other gives the zero matrix.
    xrchandle<KMatrix3D> MultiplyMatrix(xrchandle<KMatrix3D> other) const;
    /// The upper-left 3x3 block times v as a column; a null v gives (0, 0, 0).
    xrchandle<KVector3D> MultiplyVector(xrchandle<KVector3D> v) const;
    /// The similarity inverse of the transform held; the zero matrix when the first row of the
    /// 3x3 block has a squared length below 1e-18.
    xrchandle<KMatrix3D> Inverse() const;
    /// The unit axis of the rotation held; (0, 0, 0) for a mirror or where there is no single axis.
    xrchandle<KVector3D> GetRotationAxis() const;
    /// The angle about that axis in [0, 2*pi); 0 where there is no axis.
    double GetRotationAngle() const;

protected:
    KMatrix3D() = default;
    double m_elems[4][4] = {};

    friend struct kkMatrixAccess;
};

/// The kernel's own matrices; objects answer as `KMatrix3D`.
class VB_API kkMatrix3D : public KMatrix3D {
public:
    /// The identity, or all zeros.
    explicit kkMatrix3D(bool identity);
    /// An element-by-element copy (zeros for a null handle).
    static xrchandle<KMatrix3D> Create(xrchandle<KMatrix3D> other);
    /// The 16 values, row by row.
    static xrchandle<KMatrix3D> Create(const double (*rows)[4]);
    /// The matrix of a transform of 4 rows of 3: the 3x3 block R (its columns are the axes) and
    /// the translation in row 3.
    static xrchandle<KMatrix3D> Create(const double (*transform)[3]);
};

/// A new matrix of the 16 values in row order (m00, m01, ... m33).
VB_API xrchandle<KMatrix3D> KCreateMatrix3D(double m00, double m01, double m02, double m03, double m10,
                                            double m11, double m12, double m13, double m20, double m21,
                                            double m22, double m23, double m30, double m31, double m32,
                                            double m33);
