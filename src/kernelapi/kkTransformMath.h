/// \file
/// Vector and transform arithmetic under the matrix, coordinate-system and ray values.
///
/// A transform here is 12 reals: a 3x3 matrix R stored row by row and a translation t, mapping a
/// point p (a column) to R.p + t; the columns of R are the images of the axes. The 4x4 matrix
/// layout of KMatrix3D is its transpose with the translation in row 3 (a point is the row vector
/// (p, 1) times the matrix); `ToMatrix` and `FromMatrix` convert exactly. Every sum is taken in
/// the order written, so results are reproducible bit for bit. Lengths below `kLengthTolerance`
/// count as zero.
#pragma once

namespace kkmath {

/// Lengths below this count as zero.
inline constexpr double kLengthTolerance = 1e-9;
/// A transform whose first row of R has a squared length below this cannot be inverted.
inline constexpr double kScaleSquareTolerance = 1e-18;

/// A rigid motion with scale: R row by row, then t. A null pointer stands for the identity where
/// a function accepts one.
struct Transform {
    double R[3][3];
    double t[3];
};

/// sqrt(x*x + y*y + z*z), summed in that order.
double PlainLength(const double v[3]);
/// The length scaled by the largest absolute component, so that huge and tiny vectors neither
/// overflow nor underflow; 0 for the zero vector.
double SafeLength(const double v[3]);
/// v over its safe length into `out`; a length below the tolerance writes (0, 0, 0) and fails.
/// `out` may be `v`.
bool UnitVector(const double v[3], double out[3]);
double Dot(const double a[3], const double b[3]);
/// a x b into `out`, which may be either input.
void Cross(const double a[3], const double b[3], double out[3]);
/// e_k x v for the axis k along which v is smallest (a tie within 1e-9 of the largest component goes
/// to the later axis).
void Perpendicular(const double v[3], double out[3]);
/// The angle from a to b, counter-clockwise about n, in [0, 2*pi); without n it lies in [0, pi].
double SignedAngle(const double a[3], const double b[3], const double* n);

void Identity(Transform* out);
/// The transform that applies b first and a second; out may be a or b.
void Compose(const Transform* a, const Transform* b, Transform* out);
/// Inverse of a rotation times a uniform scale: R' = R^T / s^2 (s^2 from the first row of R),
/// t' = -R'.t. Fails, writing nothing, when s^2 is below the tolerance. out may be x.
bool SimilarityInverse(const Transform* x, Transform* out);
void Translation(const double p[3], Transform* out);
/// The rotation by the angle (given by its sine and cosine) about the axis k through the origin,
/// counter-clockwise seen from the tip of k. Fails when k is shorter than the tolerance.
bool AxisRotation(double sine, double cosine, const double k[3], Transform* out);
/// The same rotation about the line through p along k.
bool LineRotation(double sine, double cosine, const double k[3], const double p[3], Transform* out);
/// The reflection in the XY plane of the frame f: f . diag(1, 1, -1) . f^-1. Fails when f cannot be
/// inverted.
bool Mirror(const Transform& f, Transform* out);
/// The safe length of the first row of R; 1 for a null transform.
double ScaleFactor(const Transform* x);
/// The unit axis of the rotation that x holds and the angle about it in [0, 2*pi). Fails for a
/// mirror and where there is no single axis (the identity, a non-rotation).
bool RotationAxisAngle(const Transform& x, double axis[3], double* angle);

/// A basis of the null space of the m x n matrix a (rows consecutive; a is overwritten), by
/// elimination with partial pivoting; pivots below the tolerance mark free columns. Writes one
/// vector of n reals per free column, in increasing column order, and returns their number, n - r.
int NullSpace(double* a, int m, int n, double* basis);

void ToMatrix(const Transform& x, double m[4][4]);
void FromMatrix(const double m[4][4], Transform* out);
/// The 4x4 product a x b; out may be a or b.
void MatrixProduct(const double a[4][4], const double b[4][4], double out[4][4]);

} // namespace kkmath
