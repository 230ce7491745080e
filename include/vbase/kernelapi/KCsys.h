/// \file
/// Coordinate systems: three axes and an origin.
///
/// Held as 4 rows of 3 reals in the transform layout: the columns of rows 0 to 2 are the X, Y and
/// Z axes, row 3 is the origin. Getters return new vectors, points and matrices. Every value
/// starts at zero.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KMatrix3D.h"
#include "vbase/kernelapi/KValues.h"
#include "vbase/kernelapi/kkClass.h"

class VB_API KCsys : public virtual xobject {
    KK_DECLARE_CLASS(KCsys);

public:
    KCsys(const KCsys& other) = default;
    KCsys& operator=(const KCsys& other) = default;

    /// A new system at the origin with unit X and Y axes along x and y and Z = X x Y. Axes that
    /// are not perpendicular (|x . y| > 1e-9 on the vectors as passed) raise a plain KXException.
    /// An axis shorter than 1e-9 (a null handle counts as zero) becomes (0, 0, 0), and Z with it.
    /// A null origin leaves zero.
    static xrchandle<KCsys> Create(xrchandle<KPoint3D> origin, xrchandle<KVector3D> x,
                                   xrchandle<KVector3D> y);

    xrchandle<KVector3D> GetXAxis() const;
    xrchandle<KVector3D> GetYAxis() const;
    xrchandle<KVector3D> GetZAxis() const;
    xrchandle<KPoint3D> GetOrigin() const;
    /// Each non-null handle replaces its axis.
    void SetAxes(xrchandle<KVector3D> x, xrchandle<KVector3D> y, xrchandle<KVector3D> z);
    /// A non-null handle replaces the origin.
    void SetOrigin(xrchandle<KPoint3D> origin);
    /// Makes the axes orthonormal from X and Y (Y loses its part along X, Z = X x Y); the old Z is
    /// discarded. X shorter than 1e-9, or Y parallel to it, raises a plain KXException and changes
    /// nothing.
    void Normalize();
    /// The matrix of the system's transform.
    xrchandle<KMatrix3D> GetMatrix3D() const;
    /// Takes axes and origin from the matrix (its column 3 is ignored); null leaves the system.
    void SetMatrix3D(xrchandle<KMatrix3D> matrix);

protected:
    KCsys() = default;
    double m_values[4][3] = {};
};

/// The kernel's own coordinate systems; objects answer as `KCsys`.
class VB_API kkCsys : public KCsys {
public:
    kkCsys() = default;
    explicit kkCsys(const double (*values)[3]);
    /// The 12 values in the same layout.
    static xrchandle<KCsys> Create(const double (*values)[3]);
    /// A new system of zeros, for the caller to set.
    static xrchandle<KCsys> Create();
};
