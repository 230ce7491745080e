// The vector and transform arithmetic on cases with known answers, and inverses of random
// well-conditioned transforms.
#include "kernelapi/kkTransformMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace kkmath;

namespace {

constexpr double kPi = std::numbers::pi;

// got must have at least as many elements as want, since the list alone sets how many are read. A
// tolerance of 0 asks for equal values, though 0 and -0 still pass as equal.
void ExpectVec(const double* got, std::initializer_list<double> want, double tol = 1e-12) {
    int i = 0;
    for (double w : want) {
        EXPECT_NEAR(got[i], w, tol) << "element " << i;
        ++i;
    }
}

// Compares the rotation part R and the translation t by element. A tolerance of 0 is used where
// the arithmetic is exact.
void ExpectTransform(const Transform& got, const Transform& want, double tol = 1e-12) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(got.R[i][j], want.R[i][j], tol) << "R" << i << j;
        EXPECT_NEAR(got.t[i], want.t[i], tol) << "t" << i;
    }
}

// Takes R row by row and then t. The iterators are not checked, so the lists must hold nine and
// three values.
Transform Make(std::initializer_list<double> r, std::initializer_list<double> t) {
    Transform x{};
    auto it = r.begin();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            x.R[i][j] = *it++;
    it = t.begin();
    for (int i = 0; i < 3; ++i)
        x.t[i] = *it++;
    return x;
}

TEST(VectorMath, LengthsAndUnitVectors) {
    // safe is the expected length and unit tells whether that length is enough to divide by. In
    // the 1e200 row the squares would be 1e400, beyond the range of a double, yet the length
    // itself fits.
    struct Case {
        double v[3];
        double safe;
        bool unit;
    } cases[] = {
        {{3, 4, 0}, 5, true},
        {{0, 0, 0}, 0, false},
        {{0, 0, 1e-10}, 1e-10, false},
        {{0, 0, 1e-9}, 1e-9, true},                        // exactly the tolerance still divides
        {{1e200, 1e200, 0}, 1e200 * std::sqrt(2.0), true}, // squares would overflow
        {{-2, 0, 0}, 2, true},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SafeLength(c.v), c.safe);
        // Starts with nines so that a refused vector is seen to be overwritten with zeros, not
        // just left alone.
        double u[3] = {9, 9, 9};
        EXPECT_EQ(UnitVector(c.v, u), c.unit);
        if (c.unit)
            EXPECT_NEAR(PlainLength(u), 1, 1e-15);
        else
            ExpectVec(u, {0, 0, 0}, 0);
    }
    const double big[3] = {1e200, 0, 0};
    EXPECT_TRUE(std::isinf(PlainLength(big))); // the plain length overflows; the safe one does not
    EXPECT_EQ(SafeLength(big), 1e200);
}

TEST(VectorMath, CrossPerpendicularAndSignedAngle) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    double c[3];
    Cross(x, y, c);
    ExpectVec(c, {0, 0, 1}, 0);
    // Swapping the operands flips the sign, which fixes the right-handed order x, y, z.
    Cross(y, x, c);
    ExpectVec(c, {0, 0, -1}, 0);

    // The perpendicular is e_k x v with k the smallest component, ties going to the later axis.
    struct Case {
        double v[3];
        double want[3];
    } perps[] = {
        {{0, 0, 1}, {1, 0, 0}},  // x and y tie: y wins, e1 x v
        {{1, 0, 0}, {0, 1, 0}},  // y and z tie: z wins, e2 x v
        {{0, 2, 1}, {0, -1, 2}}, // x smallest: e0 x v
        {{1, 1, 1}, {-1, 1, 0}}, // all tie: z
    };
    // For (0, 2, 1) the smallest component is x, and e0 x v = (0, -1, 2). The result is not
    // normalised. Each component is a copy or a negated copy of one of v's, so the dot product
    // cancels to exactly 0.
    for (const Case& p : perps) {
        double out[3];
        Perpendicular(p.v, out);
        ExpectVec(out, {p.want[0], p.want[1], p.want[2]}, 0);
        EXPECT_EQ(Dot(out, p.v), 0);
    }

    const double yNeg[3] = {0, -1, 0};
    // The normal decides the direction of the turn. From x to y is a quarter turn about z, while x
    // cross -y points to -z, against the normal, so that angle becomes 2 pi - pi/2 = 3 pi/2.
    EXPECT_NEAR(SignedAngle(x, y, z), kPi / 2, 1e-15);
    EXPECT_NEAR(SignedAngle(x, yNeg, z), 3 * kPi / 2, 1e-15);
    EXPECT_NEAR(SignedAngle(x, yNeg, nullptr), kPi / 2, 1e-15); // without n: in [0, pi]
    // Equal directions give 0 and not a full turn.
    EXPECT_EQ(SignedAngle(x, x, z), 0);
}

TEST(TransformMath, CompositionAppliesTheSecondFirst) {
    const Transform rot = Make({0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}); // +90 degrees about z
    const Transform move = Make({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3});
    Transform out;
    // The result is R = Ra * Rb and t = Ra * tb + ta for the arguments a and b. Here tb is zero,
    // so the translation (1, 2, 3) comes through unturned.
    Compose(&move, &rot, &out); // rotate, then move
    ExpectTransform(out, Make({0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}), 0);
    // Now tb = (1, 2, 3) is turned by the quarter turn, which maps (x, y) to (-y, x), and gives
    // (-2, 1, 3).
    Compose(&rot, &move, &out); // move, then rotate: the translation turns too
    ExpectTransform(out, Make({0, -1, 0, 1, 0, 0, 0, 0, 1}, {-2, 1, 3}), 0);

    Transform id;
    Identity(&id);
    // A null input stands for the identity on either side, and two nulls give the identity itself.
    Compose(nullptr, &move, &out);
    ExpectTransform(out, move, 0);
    Compose(&move, nullptr, &out);
    ExpectTransform(out, move, 0);
    Compose(nullptr, nullptr, &out);
    ExpectTransform(out, id, 0);
    out = rot;
    // The output is also both inputs, so Compose must not write an element that it still has to
    // read.
    Compose(&out, &out, &out); // in place over both inputs: a half turn
    ExpectTransform(out, Make({-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 0}), 0);
}

TEST(TransformMath, SimilarityInverse) {
    // In the first case the inverse turns back and its translation is -(R transposed) * t: (1, 2,
    // 3) turns to (2, -1, 3) and is negated to (-2, 1, -3). The second maps x to 2x + 2, so its
    // inverse is x/2 - 1.
    struct Case {
        Transform x;
        bool ok;
        Transform want;
    } cases[] = {
        {Make({0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, 2, 3}), true,
         Make({0, 1, 0, -1, 0, 0, 0, 0, 1}, {-2, 1, -3})},
        {Make({2, 0, 0, 0, 2, 0, 0, 0, 2}, {2, 0, 0}), true,
         Make({.5, 0, 0, 0, .5, 0, 0, 0, .5}, {-1, 0, 0})},
        {Make({1e-10, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}), false, {}}, // first row too short
    };
    for (const Case& c : cases) {
        // The sevens make any write by a failing call visible in the comparison with before.
        Transform out = Make({7, 7, 7, 7, 7, 7, 7, 7, 7}, {7, 7, 7});
        const Transform before = out;
        EXPECT_EQ(SimilarityInverse(&c.x, &out), c.ok);
        ExpectTransform(out, c.ok ? c.want : before, 0); // a failure writes nothing
    }
    Transform out, id;
    Identity(&id);
    // As in Compose, a null input means the identity, and its inverse succeeds.
    EXPECT_TRUE(SimilarityInverse(nullptr, &out));
    ExpectTransform(out, id, 0);
}

TEST(TransformMath, RotationsAboutAxesAndLines) {
    // A rotation about a line keeps the point p fixed, so t = p - R * p. In the second row p = (1,
    // 0, 0) turns to (0, 1, 0), which leaves t = (1, -1, 0).
    struct Case {
        double angle;
        double axis[3];
        double point[3];
        Transform want;
    } cases[] = {
        {kPi / 2, {0, 0, 1}, {0, 0, 0}, Make({0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0})},
        {kPi / 2, {0, 0, 5}, {1, 0, 0}, Make({0, -1, 0, 1, 0, 0, 0, 0, 1}, {1, -1, 0})}, // axis normalised
        {kPi, {1, 0, 0}, {0, 1, 0}, Make({1, 0, 0, 0, -1, 0, 0, 0, -1}, {0, 2, 0})},
        {2 * kPi / 3, {1, 1, 1}, {0, 0, 0}, Make({0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, 0})}, // cycles x, y, z
    };
    for (const Case& c : cases) {
        Transform out;
        // The functions take the sine and cosine, not the angle. sin(pi) is not exactly 0 in
        // doubles, which is why the comparison below needs its tolerance.
        ASSERT_TRUE(LineRotation(std::sin(c.angle), std::cos(c.angle), c.axis, c.point, &out));
        ExpectTransform(out, c.want);
    }
    // A length of 1e-12 lies below the 1e-9 that UnitVector still accepts, so this axis has no
    // usable direction.
    const double zero[3] = {0, 0, 1e-12}, origin[3] = {0, 0, 0};
    Transform out;
    EXPECT_FALSE(AxisRotation(0, 1, zero, &out));
    EXPECT_FALSE(LineRotation(0, 1, zero, origin, &out));
}

TEST(TransformMath, Mirrors) {
    Transform id, out;
    Identity(&id);
    // The mirror plane is the frame's XY plane. For the identity frame that is z = 0, so only z
    // changes sign.
    ASSERT_TRUE(Mirror(id, &out));
    ExpectTransform(out, Make({1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0}), 0);
    // A frame at (2, 0, 0) whose XY plane is the plane x = 2: x is mirrored to 4 - x.
    const Transform f =
        Make({0, 0, 1, 0, 1, 0, -1, 0, 0}, {2, 0, 0}); // columns: X=(0,0,-1) Y=(0,1,0) Z=(1,0,0)
    // A point at x = 0 goes to x = 4, and the points with x = 2 stay, which gives the translation
    // (4, 0, 0).
    ASSERT_TRUE(Mirror(f, &out));
    ExpectTransform(out, Make({-1, 0, 0, 0, 1, 0, 0, 0, 1}, {4, 0, 0}));
    // The X column is zero, so X and Y span no plane. The frame is refused although its Z column
    // is a unit vector.
    const Transform flat = Make({0, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
    EXPECT_FALSE(Mirror(flat, &out));
}

TEST(TransformMath, NullSpaces) {
    // a is an m by n matrix stored by rows. Each expected vector belongs to one free column: that
    // unknown is 1 and the other free ones are 0. For the rank 1 case x + 2y + 3z = 0, y = 1 gives
    // (-2, 1, 0) and z = 1 gives (-3, 0, 1).
    struct Case {
        int m, n;
        std::vector<double> a;
        std::vector<std::vector<double>> basis;
    } cases[] = {
        {3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {}},
        {3, 3, {-1, -1, 0, 1, -1, 0, 0, 0, 0}, {{0, 0, 1}}},  // R - I of a quarter turn about z
        {2, 3, {1, 2, 3, 2, 4, 6}, {{-2, 1, 0}, {-3, 0, 1}}}, // rank 1
        {1, 4, {0, 1, 0, 1}, {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 1}}},
    };
    for (Case& c : cases) {
        // Needs room for n vectors of n elements, since a zero matrix leaves all n columns free.
        // The 99s expose elements that were not written.
        std::vector<double> basis(static_cast<size_t>(c.n * c.n), 99);
        int k = NullSpace(c.a.data(), c.m, c.n, basis.data());
        // The count is n minus the rank. It must match before the loop below, which would
        // otherwise index past the expected basis.
        ASSERT_EQ(k, static_cast<int>(c.basis.size()));
        for (int v = 0; v < k; ++v)
            for (int l = 0; l < c.n; ++l)
                EXPECT_NEAR(basis[static_cast<size_t>(v * c.n + l)], c.basis[v][l], 1e-15) << v << "," << l;
    }
}

TEST(TransformMath, NullSpaceOfManyRowsUsesHeapBookkeeping) {
    // 25 rows, every one a multiple of (1, -1, 0): rank 1, two free columns.
    const int m = 25, n = 3;
    // Every row says x = y in some multiple, and z never appears. That leaves y free, giving (1,
    // 1, 0), and z free, giving (0, 0, 1).
    std::vector<double> a;
    for (int i = 0; i < m; ++i)
        a.insert(a.end(), {double(i + 1), double(-(i + 1)), 0});
    double basis[9];
    ASSERT_EQ(NullSpace(a.data(), m, n, basis), 2);
    ExpectVec(basis, {1, 1, 0});
    // The basis vectors are packed n elements apart, so the second starts at index 3.
    ExpectVec(basis + 3, {0, 0, 1});
}

TEST(TransformMath, RotationAxisAndAngle) {
    // The axis comes out with a sign that does not depend on the one used to build the rotation,
    // and the angle makes up for it within one full turn. A turn by 0.3 about -z is therefore
    // reported as 2 pi - 0.3 about +z. The axis is also normalised: (0, 3, 4) has length 5 and
    // becomes (0, .6, .8).
    struct Case {
        double angle;
        double axis[3];
        double wantAxis[3];
        double wantAngle;
    } cases[] = {
        {kPi / 2, {0, 0, 1}, {0, 0, 1}, kPi / 2},
        {-kPi / 2, {0, 0, 1}, {0, 0, 1}, 3 * kPi / 2}, // the axis keeps the null-space sign
        {0.3, {0, 0, -1}, {0, 0, 1}, 2 * kPi - 0.3},
        {1.0, {1, 0, 0}, {1, 0, 0}, 1.0},
        {2.0, {0, 3, 4}, {0, .6, .8}, 2.0},
    };
    for (const Case& c : cases) {
        Transform x;
        ASSERT_TRUE(AxisRotation(std::sin(c.angle), std::cos(c.angle), c.axis, &x));
        // The start value -1 is no angle this test expects, so an angle left unset would be
        // noticed.
        double axis[3], angle = -1;
        ASSERT_TRUE(RotationAxisAngle(x, axis, &angle)) << c.angle;
        ExpectVec(axis, {c.wantAxis[0], c.wantAxis[1], c.wantAxis[2]});
        EXPECT_NEAR(angle, c.wantAngle, 1e-12);
    }
    Transform id, mirror = Make({1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0, 0});
    Identity(&id);
    double axis[3], angle;
    EXPECT_FALSE(RotationAxisAngle(id, axis, &angle)); // three free columns: no single axis
    EXPECT_FALSE(RotationAxisAngle(mirror, axis, &angle));
}

TEST(TransformMath, MatrixConversionsAreExactCopies) {
    const Transform x = Make({1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12});
    double m[4][4];
    // The matrix is laid out for row vectors: R goes in transposed, so m[0][1] is R[1][0] = 4, and
    // the translation fills the last row instead of the last column.
    ToMatrix(x, m);
    const double want[4][4] = {{1, 4, 7, 0}, {2, 5, 8, 0}, {3, 6, 9, 0}, {10, 11, 12, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m[r][c], want[r][c]);
    // The way back has to undo both the transposition and the place of the translation.
    Transform back;
    FromMatrix(m, &back);
    ExpectTransform(back, x, 0);
}

TEST(TransformMath, RandomMatrixTimesItsInverseIsTheIdentity) {
    // The fixed seed gives the same sequence on each run, so a trial number from a failure message
    // can be reproduced with the same library.
    std::mt19937_64 rng(20240611);
    std::uniform_real_distribution<double> unit(-1, 1), scale(0.5, 3);
    for (int trial = 0; trial < 200; ++trial) {
        double axis[3] = {unit(rng), unit(rng), unit(rng)};
        // Skips short random axes, which keeps the rest far above the tolerance at which
        // LineRotation refuses an axis.
        if (SafeLength(axis) < 0.1) continue;
        double angle = 3 * unit(rng), s = scale(rng);
        double p[3] = {10 * unit(rng), 10 * unit(rng), 10 * unit(rng)};
        Transform x;
        ASSERT_TRUE(LineRotation(std::sin(angle), std::cos(angle), axis, p, &x));
        // Scales only R and leaves t as it is. The result is still a similarity with one common
        // scale between 0.5 and 3, as SimilarityInverse needs.
        for (auto& row : x.R)
            for (double& e : row)
                e *= s;
        Transform inv;
        ASSERT_TRUE(SimilarityInverse(&x, &inv));
        double m[4][4], mi[4][4], prod[4][4];
        ToMatrix(x, m);
        ToMatrix(inv, mi);
        // The full 4 by 4 product checks rotation, scale and translation together: its last row is
        // (0, 0, 0, 1) only if the two translations cancel.
        MatrixProduct(m, mi, prod);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(prod[r][c], r == c ? 1.0 : 0.0, 1e-12) << trial << ": " << r << "," << c;
    }
}

} // namespace
