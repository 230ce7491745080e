// Vector and transform arithmetic: lengths, unit vectors, angles, composition, inversion,
// rotations, mirrors and the null-space solver that finds a rotation's axis.
#include "kernelapi/kkTransformMath.h"

#include "vbase/toolkit/memmgr.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace kkmath {

// The components are squared directly, so one of 1e200 overflows to infinity; SafeLength handles
// such vectors.
double PlainLength(const double v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double SafeLength(const double v[3]) {
    double m = std::fabs(v[0]);
    if (std::fabs(v[1]) > m) m = std::fabs(v[1]);
    if (std::fabs(v[2]) > m) m = std::fabs(v[2]);
    // Returning here avoids dividing zero by zero. Otherwise, for (3e200, 4e200, 0), m is 4e200,
    // the ratios are 0.75 and 1, the root is 1.25 and the result 5e200.
    if (m == 0) return 0;
    double x = v[0] / m, y = v[1] / m, z = v[2] / m;
    return m * std::sqrt(x * x + y * y + z * z);
}

bool UnitVector(const double v[3], double out[3]) {
    double l = SafeLength(v);
    // Written as a negated comparison so that a NaN length fails too.
    if (!(l >= kLengthTolerance)) {
        out[0] = out[1] = out[2] = 0;
        return false;
    }
    out[0] = v[0] / l;
    out[1] = v[1] / l;
    out[2] = v[2] / l;
    return true;
}

double Dot(const double a[3], const double b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const double a[3], const double b[3], double out[3]) {
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

void Perpendicular(const double v[3], double out[3]) {
    double ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
    double largest = ax > ay ? ax : ay;
    if (az > largest) largest = az;
    // The margin grows with the vector, so rounding noise between nearly equal components does not
    // change the chosen axis. For (0, 0, 1), x and y tie, y wins, and the result is (1, 0, 0). The
    // result is not of unit length in general.
    double tol = kLengthTolerance * largest;
    int k = 0;
    double best = ax;
    if (ay <= best + tol) {
        k = 1;
        best = ay;
    }
    if (az <= best + tol) k = 2;
    double e[3] = {0, 0, 0};
    e[k] = 1;
    Cross(e, v, out);
}

double SignedAngle(const double a[3], const double b[3], const double* n) {
    double c[3];
    Cross(a, b, c);
    double s = SafeLength(c);
    // A cross product pointing against n means a turn of more than half a circle. From (1, 0, 0)
    // to (0, -1, 0) about +z, s becomes -1, atan2 gives -pi/2 and the result is 3*pi/2. Opposite
    // vectors give a negative zero, hence -pi, which the shift below turns into pi.
    if (n && Dot(n, c) <= 0) s = -s;
    // Both arguments carry the same factor, the product of the two lengths, so a and b need not be
    // unit vectors.
    double angle = std::atan2(s, Dot(a, b));
    if (angle < 0) angle += 2 * std::numbers::pi;
    return angle;
}

void Identity(Transform* out) {
    std::memset(out, 0, sizeof *out);
    out->R[0][0] = out->R[1][1] = out->R[2][2] = 1;
}

void Compose(const Transform* a, const Transform* b, Transform* out) {
    if (!a && !b) return Identity(out);
    if (!a || !b) {
        *out = a ? *a : *b;
        return;
    }
    // Built in a local because out may be a or b, whose elements are still being read.
    Transform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.R[i][j] = a->R[i][0] * b->R[0][j] + a->R[i][1] * b->R[1][j] + a->R[i][2] * b->R[2][j];
        // The translation of b is turned by a before a's own is added. If a is a quarter turn
        // about z with t = (0, 0, 5) and b moves by (1, 0, 0), the result moves by (0, 1, 5).
        r.t[i] = a->R[i][0] * b->t[0] + a->R[i][1] * b->t[1] + a->R[i][2] * b->t[2] + a->t[i];
    }
    *out = r;
}

bool SimilarityInverse(const Transform* x, Transform* out) {
    if (!x) {
        Identity(out);
        return true;
    }
    // One row is enough only because R is taken to be a rotation times a uniform scale; nothing
    // here checks that. For scale 2, s2 is 4, and the transpose over 4 has scale 1/2.
    double s2 = x->R[0][0] * x->R[0][0] + x->R[0][1] * x->R[0][1] + x->R[0][2] * x->R[0][2];
    if (!(s2 >= kScaleSquareTolerance)) return false;
    Transform r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.R[i][j] = x->R[j][i] / s2;
    // Uses the inverted R, so it must come after the loop above.
    for (int i = 0; i < 3; ++i)
        r.t[i] = -(r.R[i][0] * x->t[0] + r.R[i][1] * x->t[1] + r.R[i][2] * x->t[2]);
    *out = r;
    return true;
}

void Translation(const double p[3], Transform* out) {
    Identity(out);
    out->t[0] = p[0];
    out->t[1] = p[1];
    out->t[2] = p[2];
}

bool AxisRotation(double s, double c, const double axis[3], Transform* out) {
    double k[3];
    if (!UnitVector(axis, k)) return false;
    double u = 1 - c;
    // Rodrigues' formula for column vectors. With k = (0, 0, 1), s = 1 and c = 0 the rows are (0,
    // -1, 0), (1, 0, 0), (0, 0, 1), which takes x to y. The sine and cosine must belong to one
    // angle, as they are not normalised.
    double r[3][3] = {{k[0] * k[0] * u + c, k[0] * k[1] * u - k[2] * s, k[0] * k[2] * u + k[1] * s},
                      {k[0] * k[1] * u + k[2] * s, k[1] * k[1] * u + c, k[1] * k[2] * u - k[0] * s},
                      {k[0] * k[2] * u - k[1] * s, k[1] * k[2] * u + k[0] * s, k[2] * k[2] * u + c}};
    std::memcpy(out->R, r, sizeof r);
    out->t[0] = out->t[1] = out->t[2] = 0;
    return true;
}

bool LineRotation(double s, double c, const double k[3], const double p[3], Transform* out) {
    Transform rot;
    if (!AxisRotation(s, c, k, &rot)) return false;
    const double minusP[3] = {-p[0], -p[1], -p[2]};
    Transform back, there;
    Translation(minusP, &back);
    SimilarityInverse(&back, &there); // cannot fail: R is the identity
    // The rightmost transform acts first: move p to the origin, rotate, move back. For a quarter
    // turn about the z direction through (1, 0, 0), the origin goes to (-1, 0, 0), then (0, -1,
    // 0), then (1, -1, 0).
    Compose(&rot, &back, out);
    Compose(&there, out, out);
    return true;
}

bool Mirror(const Transform& f, Transform* out) {
    Transform inverse;
    if (!SimilarityInverse(&f, &inverse)) return false;
    Transform mz;
    Identity(&mz);
    mz.R[2][2] = -1;
    // Goes into the frame, flips z there and returns. With f a shift of 5 along z, a point at
    // height 7 becomes 2, then -2, then 3. out must not be f, because this call writes out before
    // f is read again.
    Compose(&mz, &inverse, out);
    Compose(&f, out, out);
    return true;
}

double ScaleFactor(const Transform* x) {
    return x ? SafeLength(x->R[0]) : 1.0;
}

bool RotationAxisAngle(const Transform& x, double axis[3], double* angle) {
    double s = ScaleFactor(&x);
    double cross[3];
    // The first row dotted with this product is the determinant of R, which is negative exactly
    // when x reverses orientation.
    Cross(x.R[1], x.R[2], cross);
    if (Dot(x.R[0], cross) < 0) return false; // a mirror
    double a[3][3];
    std::memcpy(a, x.R, sizeof a);
    // The axis satisfies R.v = s.v, so it spans the null space of R - s.I. The work is done on a
    // copy because NullSpace overwrites its input. For the identity everything becomes zero, three
    // columns are free, and the call below does not return 1.
    for (int i = 0; i < 3; ++i)
        a[i][i] -= s;
    double basis[3][3];
    if (NullSpace(&a[0][0], 3, 3, &basis[0][0]) != 1) return false;
    if (!UnitVector(basis[0], axis)) return false;
    double p[3], q[3];
    Perpendicular(axis, p);
    UnitVector(p, p);
    for (int i = 0; i < 3; ++i)
        q[i] = x.R[i][0] * p[0] + x.R[i][1] * p[1] + x.R[i][2] * p[2];
    *angle = SignedAngle(p, q, axis);
    return true;
}

int NullSpace(double* a, int m, int n, double* basis) {
    // Rows are swapped by position, never moved; small problems keep their bookkeeping on the stack.
    constexpr int kStackRows = 20;
    int stackOrder[kStackRows], stackPivots[kStackRows];
    int* order = stackOrder;
    int* pivots = stackPivots;
    if (m > kStackRows) {
        order = static_cast<int*>(memmgr_getmem(sizeof(int) * static_cast<size_t>(m)));
        pivots = static_cast<int*>(memmgr_getmem(sizeof(int) * static_cast<size_t>(m)));
    }
    for (int i = 0; i < m; ++i)
        order[i] = i;
    auto at = [a, n](int row, int col) -> double& { return a[static_cast<size_t>(row) * n + col]; };

    int r = 0;
    // Before each column, the first r entries of order are the finished pivot rows and pivots
    // holds their columns in increasing order.
    for (int c = 0; c < n && r < m; ++c) {
        double best = -1;
        int bestPos = r;
        for (int pos = r; pos < m; ++pos) {
            double v = std::fabs(at(order[pos], c));
            if (v > best) {
                best = v;
                bestPos = pos;
            }
        }
        // r does not advance, so the same rows are tried on the next column. The tolerance is
        // absolute, not relative to the size of the entries.
        if (best < kLengthTolerance) continue; // a free column
        int row = order[bestPos];
        order[bestPos] = order[r];
        order[r] = row;
        double inverse = 1 / at(row, c);
        for (int l = 0; l < n; ++l)
            at(row, l) *= inverse;
        // Only the rows below are cleared; the entries above the pivots are dealt with by the back
        // substitution further down.
        for (int pos = r + 1; pos < m; ++pos) {
            int other = order[pos];
            double e = at(other, c);
            if (e == 0) continue;
            for (int l = 0; l < n; ++l)
                at(other, l) -= e * at(row, l);
        }
        pivots[r++] = c;
    }

    int written = 0;
    for (int j = 0, p = 0; j < n; ++j) {
        if (p < r && pivots[p] == j) {
            ++p;
            continue;
        }
        // The caller's basis must have room for one vector of n reals per free column, which is n
        // vectors when a is all zero.
        double* v = basis + static_cast<size_t>(written++) * n;
        for (int l = 0; l < n; ++l)
            v[l] = 0;
        v[j] = 1;
        // Goes from the last pivot up, since each pivot entry depends on entries to its right. For
        // the single row (1, 2, 3) the vectors are (-2, 1, 0) and (-3, 0, 1), so they are neither
        // unit length nor orthogonal.
        for (int q = r - 1; q >= 0; --q) {
            int pc = pivots[q];
            double sum = 0;
            for (int l = pc + 1; l < n; ++l)
                sum += at(order[q], l) * v[l];
            v[pc] = -sum;
        }
    }
    // Must test the same condition as the allocation, or stack arrays would be passed to the heap.
    if (m > kStackRows) {
        memmgr_freemem(order);
        memmgr_freemem(pivots);
    }
    return written;
}

// A translation of (1, 2, 3) becomes the bottom row 1, 2, 3, 1.
void ToMatrix(const Transform& x, double m[4][4]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[r][c] = x.R[c][r];
        m[r][3] = 0;
    }
    for (int c = 0; c < 3; ++c)
        m[3][c] = x.t[c];
    m[3][3] = 1;
}

// Column 3 is not read, so a matrix whose last column is not 0, 0, 0, 1 loses that part.
void FromMatrix(const double m[4][4], Transform* out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out->R[c][r] = m[r][c];
    for (int c = 0; c < 3; ++c)
        out->t[c] = m[3][c];
}

// With row vectors the left factor acts first, the reverse of Compose: a x b corresponds to
// Compose(b, a).
void MatrixProduct(const double a[4][4], const double b[4][4], double out[4][4]) {
    double r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    std::memcpy(out, r, sizeof r);
}

} // namespace kkmath
