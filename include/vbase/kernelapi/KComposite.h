/// \file
/// Composite values: boxes in parameter space and in space, rays, singularities, and the records
/// of a curve or surface evaluated at a parameter.
///
/// Like points and vectors they are counted values passed by handle and never journaled. Their
/// getters never hand out a part of the object: each returns a new point or vector. Setters given
/// a null handle leave the field as it is. Every field starts at zero. Objects come from the
/// static `Create` factories (the default constructors are protected).
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KValues.h"
#include "vbase/kernelapi/kkClass.h"

/// A box of the parameter plane; the corners are stored as given, never ordered or checked.
class VB_API KBoxUV : public virtual xobject {
    KK_DECLARE_CLASS(KBoxUV);

public:
    KBoxUV(const KBoxUV& other) = default;
    KBoxUV& operator=(const KBoxUV& other) = default;
    /// A new box with the two corners (a null handle leaves that corner at zero).
    static xrchandle<KBoxUV> Create(xrchandle<KPointUV> minimum, xrchandle<KPointUV> maximum);
    xrchandle<KPointUV> GetMinPoint() const;
    xrchandle<KPointUV> GetMaxPoint() const;
    void SetMinPoint(xrchandle<KPointUV> point);
    void SetMaxPoint(xrchandle<KPointUV> point);

protected:
    KBoxUV() = default;

private:
    double m_min[2] = {};
    double m_max[2] = {};
};

/// A box in space; the corners are stored as given, never ordered or checked.
class VB_API KBox3D : public virtual xobject {
    KK_DECLARE_CLASS(KBox3D);

public:
    KBox3D(const KBox3D& other) = default;
    KBox3D& operator=(const KBox3D& other) = default;
    static xrchandle<KBox3D> Create(xrchandle<KPoint3D> minimum, xrchandle<KPoint3D> maximum);
    xrchandle<KPoint3D> GetMinPoint() const;
    xrchandle<KPoint3D> GetMaxPoint() const;
    void SetMinPoint(xrchandle<KPoint3D> point);
    void SetMaxPoint(xrchandle<KPoint3D> point);

protected:
    KBox3D() = default;

private:
    double m_min[3] = {};
    double m_max[3] = {};
};

/// A ray: an origin and a direction of unit length.
class VB_API KRay : public virtual xobject {
    KK_DECLARE_CLASS(KRay);

public:
    KRay(const KRay& other) = default;
    KRay& operator=(const KRay& other) = default;
    /// A new ray, or a null handle when either handle is null or the direction is shorter than
    /// 1e-9.
    static xrchandle<KRay> Create(xrchandle<KPoint3D> origin, xrchandle<KVector3D> direction);
    xrchandle<KPoint3D> GetOrigin() const;
    xrchandle<KVector3D> GetDirection() const;
    void SetOrigin(xrchandle<KPoint3D> origin);
    /// Stores the direction divided by its length. A null handle or a direction shorter than 1e-9
    /// raises KXInvalidArg (1, 0) and leaves the ray as it was.
    void SetDirection(xrchandle<KVector3D> direction);
    /// The point at distance t along the ray (t may be negative).
    xrchandle<KPoint3D> Eval(double t) const;

protected:
    KRay() = default;

private:
    double m_origin[3] = {};
    double m_direction[3] = {};
};

/// A singularity of a surface: a constant-U or constant-V line at a parameter, with a delta.
class VB_API KSingularity : public virtual xobject {
    KK_DECLARE_CLASS(KSingularity);

public:
    KSingularity(const KSingularity& other) = default;
    KSingularity& operator=(const KSingularity& other) = default;
    /// 1 when the line is one of constant U, else 0.
    unsigned char IsConstantU() const { return m_constantU; }
    double GetParameter() const { return m_parameter; }
    double GetDelta() const { return m_delta; }

protected:
    KSingularity() = default;
    unsigned char m_constantU = 0;
    double m_parameter = 0;
    double m_delta = 0;
};

/// A curve evaluated at a parameter: the point and two derivatives.
class VB_API KCurveEvalData : public virtual xobject {
    KK_DECLARE_CLASS(KCurveEvalData);

public:
    KCurveEvalData(const KCurveEvalData& other) = default;
    KCurveEvalData& operator=(const KCurveEvalData& other) = default;
    double GetParameter() const { return m_parameter; }
    void SetParameter(double parameter) { m_parameter = parameter; }
    xrchandle<KPoint3D> GetPoint3D() const;
    void SetPoint3D(xrchandle<KPoint3D> point);
    xrchandle<KVector3D> GetDeriv1() const;
    void SetDeriv1(xrchandle<KVector3D> v);
    xrchandle<KVector3D> GetDeriv2() const;
    void SetDeriv2(xrchandle<KVector3D> v);

protected:
    KCurveEvalData() = default;
    double m_parameter = 0;
    double m_point[3] = {};
    double m_deriv1[3] = {};
    double m_deriv2[3] = {};
};

/// A surface evaluated at a parameter point: the point, five derivatives and the normal.
class VB_API KSurfaceEvalData : public virtual xobject {
    KK_DECLARE_CLASS(KSurfaceEvalData);

public:
    KSurfaceEvalData(const KSurfaceEvalData& other) = default;
    KSurfaceEvalData& operator=(const KSurfaceEvalData& other) = default;
    xrchandle<KPointUV> GetPointUV() const;
    void SetPointUV(xrchandle<KPointUV> uv);
    xrchandle<KPoint3D> GetPoint3D() const;
    void SetPoint3D(xrchandle<KPoint3D> point);
    xrchandle<KVector3D> GetUDeriv() const;
    void SetUDeriv(xrchandle<KVector3D> v);
    xrchandle<KVector3D> GetVDeriv() const;
    void SetVDeriv(xrchandle<KVector3D> v);
    xrchandle<KVector3D> GetUUDeriv() const;
    void SetUUDeriv(xrchandle<KVector3D> v);
    xrchandle<KVector3D> GetUVDeriv() const;
    void SetUVDeriv(xrchandle<KVector3D> v);
    xrchandle<KVector3D> GetVVDeriv() const;
    void SetVVDeriv(xrchandle<KVector3D> v);
    xrchandle<KVector3D> GetNormal() const;

protected:
    KSurfaceEvalData() = default;
    double m_uv[2] = {};
    double m_point[3] = {};
    double m_u[3] = {}, m_v[3] = {}, m_uu[3] = {}, m_uvd[3] = {}, m_vv[3] = {};
    double m_normal[3] = {};
};

/// The kernel's own boxes; objects answer as `KBoxUV`.
class VB_API kkBoxUV : public KBoxUV {
public:
    /// Row 0 is the minimum, row 1 the maximum.
    explicit kkBoxUV(const double (*rows)[2]);
    static xrchandle<KBoxUV> Create(const double (*rows)[2]);
};

/// The kernel's own boxes in space; objects answer as `KBox3D`.
class VB_API kkBox3D : public KBox3D {
public:
    explicit kkBox3D(const double (*rows)[3]);
    static xrchandle<KBox3D> Create(const double (*rows)[3]);
};

/// The kernel's own singularities; objects answer as `KSingularity`.
class VB_API kkSingularity : public KSingularity {
public:
    kkSingularity(bool constantU, double parameter, double delta);
    static xrchandle<KSingularity> Create(bool constantU, double parameter, double delta);
};

/// The kernel's own curve evaluation records; objects answer as `KCurveEvalData`.
class VB_API kkCurveEvalData : public KCurveEvalData {
public:
    /// Each pointer may be null, which gives (0, 0, 0); otherwise 3 doubles are read.
    kkCurveEvalData(double parameter, const double* point, const double* deriv1, const double* deriv2);
    static xrchandle<KCurveEvalData> Create(double parameter, const double* point, const double* deriv1,
                                            const double* deriv2);
};

/// The kernel's own surface evaluation records; objects answer as `KSurfaceEvalData`.
class VB_API kkSurfaceEvalData : public KSurfaceEvalData {
public:
    /// u and v; the point; the U and V derivatives; the UU, UV and VV derivatives; the normal. A
    /// null pointer leaves its values at zero.
    kkSurfaceEvalData(const double* uv, const double* point, const double (*firstDerivs)[3],
                      const double (*secondDerivs)[3], const double* normal);
    static xrchandle<KSurfaceEvalData> Create(const double* uv, const double* point,
                                              const double (*firstDerivs)[3], const double (*secondDerivs)[3],
                                              const double* normal);
};
