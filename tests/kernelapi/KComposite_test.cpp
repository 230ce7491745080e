// Boxes, rays, singularities, evaluation records, matrices and coordinate systems; their records.
#include "kernel_test_support.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KComposite.h"
#include "vbase/kernelapi/KCsys.h"
#include "vbase/kernelapi/KLists.h"
#include "vbase/kernelapi/KMatrix3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Works for points and vectors of either dimension, since the length comes from the class's own
// kCount. The handle must not be null.
template <class V> std::vector<double> elems(const xrchandle<V>& v) {
    std::vector<double> out;
    for (int i = 0; i < V::kCount; ++i)
        out.push_back(v->Get(i));
    return out;
}

// Elements run row by row, so a translation appears at positions 12 to 14 of the result.
std::vector<double> rowsOf(const xrchandle<KMatrix3D>& m) {
    std::vector<double> out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.push_back(m->Get(r, c));
    return out;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-12) {
    // The size check has to end the helper before the loop, which indexes both vectors by the
    // length of the first. It ends only this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "element " << i;
}

/// The argument index and code of the KXInvalidArg that f raises, or {-1, -1}.
template <class F> std::pair<int, int> InvalidArg(F f) {
    auto x = Raised<KXInvalidArg>(f);
    return x.isNull() ? std::pair{-1, -1} : std::pair{x->GetArgIndex(), x->GetErrorCode()};
}

TEST(Boxes, CornersAreStoredAsGivenAndReadAsNewObjects) {
    // The minimum corner lies above the maximum corner on each axis here; the box neither swaps
    // nor refuses them.
    auto box = KBox3D::Create(KCreatePoint3D(1, 2, 3), KCreatePoint3D(0, 0, 0));
    // Both points are held at the same time, so different addresses prove two objects and not a
    // reused one.
    auto a = box->GetMinPoint(), b = box->GetMinPoint();
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(elems(a), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(elems(box->GetMaxPoint()), (std::vector<double>{0, 0, 0}));
    box->SetMaxPoint(nullptr); // null leaves the corner
    // At creation there is no earlier corner to keep, so a null corner becomes the zero point.
    EXPECT_EQ(elems(KBox3D::Create(nullptr, nullptr)->GetMinPoint()), (std::vector<double>{0, 0, 0}));

    // The first row is the minimum corner, the second the maximum corner.
    const double rows[2][2] = {{1, 2}, {3, 4}};
    auto uv = kkBoxUV::Create(rows);
    EXPECT_EQ(elems(uv->GetMaxPoint()), (std::vector<double>{3, 4}));
    EXPECT_TRUE(uv->getCipTypeName() == "KBase::BoxUV");
    uv->SetMinPoint(KCreatePointUV(-1, -2));
    EXPECT_EQ(elems(uv->GetMinPoint()), (std::vector<double>{-1, -2}));
    const double rows3[2][3] = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(elems(kkBox3D::Create(rows3)->GetMaxPoint()), (std::vector<double>{4, 5, 6}));
}

TEST(Rays, CreateNormalisesOrRefusesShortDirections) {
    auto origin = KCreatePoint3D(1, 1, 1);
    // Create answers a direction that is too short, or a missing origin, with a null handle,
    // whereas SetDirection raises an exception. A caller of Create has to test the result.
    EXPECT_TRUE(KRay::Create(origin, KCreateVector3D(0, 0, 1e-10)).isNull());
    EXPECT_TRUE(KRay::Create(nullptr, KCreateVector3D(0, 0, 1)).isNull());
    auto ray = KRay::Create(origin, KCreateVector3D(0, 0, 5));
    ASSERT_FALSE(ray.isNull());
    EXPECT_EQ(elems(ray->GetDirection()), (std::vector<double>{0, 0, 1}));
    // The direction has unit length after Create, so the parameter is a distance from the origin:
    // z = 1 + 2 * 1 = 3. With the direction as passed it would be 1 + 2 * 5 = 11.
    EXPECT_EQ(elems(ray->Eval(2)), (std::vector<double>{1, 1, 3}));
    EXPECT_EQ(elems(ray->Eval(-1)), (std::vector<double>{1, 1, 0}));
    EXPECT_TRUE(ray->GetDirection()->getCipTypeName() == "KBase::Vector3D");

    // A huge direction keeps its way instead of collapsing to zero when its squares overflow.
    auto huge = KRay::Create(origin, KCreateVector3D(1e200, 0, 0));
    ASSERT_FALSE(huge.isNull());
    EXPECT_EQ(elems(huge->GetDirection()), (std::vector<double>{1, 0, 0}));
}

TEST(Rays, SetDirectionRefusesNullAndZeroAndChangesNothing) {
    auto ray = KRay::Create(KCreatePoint3D(0, 0, 0), KCreateVector3D(0, 3, 4));
    EXPECT_EQ(InvalidArg([&] { ray->SetDirection(nullptr); }), std::pair(1, 0));
    EXPECT_EQ(InvalidArg([&] { ray->SetDirection(KCreateVector3D(0, 0, 0)); }), std::pair(1, 0));
    // (0, 3, 4) has length 5, which gives (0, .6, .8); neither refused call has changed it.
    ExpectNear(elems(ray->GetDirection()), {0, .6, .8}, 1e-15);
    ray->SetOrigin(KCreatePoint3D(5, 0, 0));
    // The new origin leaves the direction alone: (5, 0, 0) + 10 * (0, .6, .8) = (5, 6, 8).
    ExpectNear(elems(ray->Eval(10)), {5, 6, 8});
}

TEST(EvalData, SingularitiesAndCurveAndSurfaceRecords) {
    auto s = kkSingularity::Create(true, 0.25, 0.5);
    EXPECT_EQ(s->IsConstantU(), 1);
    EXPECT_EQ(s->GetParameter(), 0.25);
    EXPECT_EQ(s->GetDelta(), 0.5);

    const double d1[3] = {1, 2, 3};
    // A null array is allowed for the point and for a derivative; that part of the record is then
    // zero.
    auto c = kkCurveEvalData::Create(0.5, nullptr, d1, nullptr);
    EXPECT_EQ(c->GetParameter(), 0.5);
    EXPECT_EQ(elems(c->GetPoint3D()), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(elems(c->GetDeriv1()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(elems(c->GetDeriv2()), (std::vector<double>{0, 0, 0}));
    c->SetDeriv2(KCreateVector3D(7, 8, 9));
    // Null is ignored without an exception, as with the box corners.
    c->SetPoint3D(nullptr);
    EXPECT_EQ(elems(c->GetDeriv2()), (std::vector<double>{7, 8, 9}));

    // The order of the rows matters: first holds the U and then the V derivative, second holds UU,
    // UV and VV. Every row has its own values, so a mixed-up row would show in the getters below.
    const double uv[2] = {.1, .2}, p[3] = {1, 1, 1}, first[2][3] = {{1, 0, 0}, {0, 1, 0}},
                 second[3][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, n[3] = {0, 0, 1};
    auto sd = kkSurfaceEvalData::Create(uv, p, first, second, n);
    EXPECT_EQ(elems(sd->GetPointUV()), (std::vector<double>{.1, .2}));
    EXPECT_EQ(elems(sd->GetVDeriv()), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(elems(sd->GetUVDeriv()), (std::vector<double>{0, 2, 0}));
    EXPECT_EQ(elems(sd->GetVVDeriv()), (std::vector<double>{0, 0, 2}));
    EXPECT_EQ(elems(sd->GetNormal()), (std::vector<double>{0, 0, 1}));
    sd->SetUUDeriv(KCreateVector3D(5, 5, 5));
    EXPECT_EQ(elems(sd->GetUUDeriv()), (std::vector<double>{5, 5, 5}));
}

TEST(Matrices, IndexChecksRaiseCode35WithTheArgumentIndex) {
    auto m = KMatrix3D::Create();
    struct Case {
        // The row is tested before the column, so (-1, -1) reports argument 1. Index 4 is the
        // first one past the end in both directions.
        int row, column;
        std::pair<int, int> want;
    } cases[] = {{-1, 0, {1, 35}}, {0, -1, {2, 35}}, {-1, -1, {1, 35}}, {4, 0, {1, 35}}, {0, 4, {2, 35}}};
    for (const Case& c : cases) {
        EXPECT_EQ(InvalidArg([&] { m->Get(c.row, c.column); }), c.want) << c.row << "," << c.column;
        EXPECT_EQ(InvalidArg([&] { m->Set(c.row, c.column, 1); }), c.want);
    }
    // Reading the whole matrix back shows that none of the refused Set calls wrote into a
    // neighbouring element.
    EXPECT_EQ(rowsOf(m), std::vector<double>(16, 0)); // the zero matrix, unchanged
    m->Set(3, 3, 2);
    EXPECT_EQ(m->Get(3, 3), 2);
}

TEST(Matrices, FactoriesAndProducts) {
    // The translation stands in the bottom row, which is the layout for points written as rows and
    // multiplied from the left.
    EXPECT_EQ(rowsOf(KMatrix3D::CreateTranslationMatrix(1, 2, 3)),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}));
    // A null centre turns about the origin. Row 0 is where the x axis goes, here (0, 1, 0).
    auto rot = KMatrix3D::CreateRotationMatrix(kPi / 2, KCreateVector3D(0, 0, 1), nullptr);
    ExpectNear(rowsOf(rot), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    // A null axis means z. The bottom row keeps the centre in place: the turn alone takes (1, 0,
    // 0) to (0, 1, 0), and adding (1, -1, 0) brings it back.
    ExpectNear(rowsOf(KMatrix3D::CreateRotationMatrix(kPi / 2, nullptr, KCreatePoint3D(1, 0, 0))),
               {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, -1, 0, 1});
    // A zero axis is not treated like a null one: it has no direction to turn about and is refused
    // as argument 2.
    EXPECT_EQ(InvalidArg([] { KMatrix3D::CreateRotationMatrix(1, KCreateVector3D(0, 0, 0), nullptr); }),
              std::pair(2, 0));
    // The vector is taken as a column: a quarter turn about z takes x to -y here.
    ExpectNear(elems(rot->MultiplyVector(KCreateVector3D(1, 0, 0))), {0, -1, 0});
    EXPECT_EQ(elems(rot->MultiplyVector(nullptr)), (std::vector<double>{0, 0, 0}));

    auto a = KCreateMatrix3D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    auto b = KCreateMatrix3D(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0); // swaps columns 0/1 and 2/3
    // The argument is the right-hand factor, so the columns of a are swapped: row 0 goes from 1,
    // 2, 3, 4 to 2, 1, 4, 3. With the factors the other way round the rows would swap and row 0
    // would be 5, 6, 7, 8.
    EXPECT_EQ(rowsOf(a->MultiplyMatrix(b)),
              (std::vector<double>{2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15}));
    // A null factor gives the zero matrix, not an exception and not a copy of a.
    EXPECT_EQ(rowsOf(a->MultiplyMatrix(nullptr)), std::vector<double>(16, 0));
    EXPECT_EQ(rowsOf(kkMatrix3D::Create(a)), rowsOf(a));
    EXPECT_TRUE(kkMatrix3D::Create(a)->getCipTypeName() == "KBase::Matrix3D");
    // The first three rows of this array are read as columns: 1, 4, 7 becomes the start of matrix
    // row 0. The fourth row goes unchanged into the bottom row, and the last column is filled with
    // 0, 0, 0, 1.
    const double t[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    EXPECT_EQ(rowsOf(kkMatrix3D::Create(t)),
              (std::vector<double>{1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0, 10, 11, 12, 1}));
}

TEST(Matrices, InversesAxesAndAngles) {
    // The axis (1, 2, 2) has length 3, so the factory must normalise it. An off-origin centre and
    // a further translation make the inverse depend on the bottom row as well.
    auto m = KMatrix3D::CreateRotationMatrix(0.7, KCreateVector3D(1, 2, 2), KCreatePoint3D(3, -1, 2))
                 ->MultiplyMatrix(KMatrix3D::CreateTranslationMatrix(5, 6, 7));
    std::vector<double> id = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectNear(rowsOf(m->MultiplyMatrix(m->Inverse())), id);
    // Scaling tells a true inverse from a transposed rotation part, which would leave the 2s in
    // place.
    auto scaled = KCreateMatrix3D(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    ExpectNear(rowsOf(scaled->Inverse()), {.5, 0, 0, 0, 0, .5, 0, 0, 0, 0, .5, 0, 0, 0, 0, 1});
    // A singular matrix gives the zero matrix and no exception, so a caller has to look at the
    // result.
    EXPECT_EQ(rowsOf(KMatrix3D::Create()->Inverse()), std::vector<double>(16, 0)); // cannot invert

    struct Case {
        // The angle comes back in the range from 0 up to a full turn about the given axis: -kPi /
        // 2 about z is reported as 3 * kPi / 2 about the same z, not as kPi / 2 about -z. The axes
        // here have unit length because they are compared directly with the result.
        double angle;
        std::vector<double> axis;
        double want;
    } cases[] = {{kPi / 2, {0, 0, 1}, kPi / 2}, {-kPi / 2, {0, 0, 1}, 3 * kPi / 2}, {1.2, {0, .6, .8}, 1.2}};
    for (const Case& c : cases) {
        // The centre adds only a translation, which must not affect the axis or the angle.
        auto r = KMatrix3D::CreateRotationMatrix(c.angle, KCreateVector3D(c.axis[0], c.axis[1], c.axis[2]),
                                                 KCreatePoint3D(1, 2, 3));
        ExpectNear(elems(r->GetRotationAxis()), c.axis);
        EXPECT_NEAR(r->GetRotationAngle(), c.want, 1e-12);
    }
    auto identity = KMatrix3D::CreateTranslationMatrix(0, 0, 0);
    EXPECT_EQ(elems(identity->GetRotationAxis()), (std::vector<double>{0, 0, 0})); // no single axis
    EXPECT_EQ(identity->GetRotationAngle(), 0);
}

TEST(Matrices, Mirrors) {
    EXPECT_EQ(InvalidArg([] { KMatrix3D::CreateMirrorTransformation(nullptr); }), std::pair(1, 0));
    auto world = KCsys::Create(nullptr, KCreateVector3D(1, 0, 0), KCreateVector3D(0, 1, 0));
    // Z is X cross Y, so the XY plane of this system is z = 0 and only z changes its sign.
    EXPECT_EQ(rowsOf(KMatrix3D::CreateMirrorTransformation(world)),
              (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));
    // The XY plane of this system is the plane z = 3.
    auto raised = KCsys::Create(KCreatePoint3D(0, 0, 3), KCreateVector3D(0, 1, 0), KCreateVector3D(-1, 0, 0));
    // A point at height z goes to 6 - z, which leaves z = 3 in place; the 6 is twice the plane's
    // height. The X and Y axes are turned within the plane, and that does not alter the mirror.
    ExpectNear(rowsOf(KMatrix3D::CreateMirrorTransformation(raised)),
               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 6, 1});
    // A default system gives no plane to mirror in. The answer is the zero matrix, while a null
    // system raises.
    EXPECT_EQ(rowsOf(KMatrix3D::CreateMirrorTransformation(kkCsys::Create())), std::vector<double>(16, 0));
}

TEST(Csys, CreateTestsPerpendicularityOnTheAxesAsPassed) {
    auto x = KCreateVector3D(1, 0, 0);
    // The dot product is 1e-10, below the tolerance of 1e-9, so this slightly slanted Y is
    // accepted.
    EXPECT_FALSE(KCsys::Create(nullptr, x, KCreateVector3D(1e-10, 1, 0)).isNull());
    struct Case {
        double x[3], y[3];
    } refused[] = {
        {{1, 0, 0}, {0.1, 1, 0}},
        {{1000, 0, 0}, {1e-11, 1, 0}}, // 1e-8 > 1e-9: the test scales with the lengths
    };
    // The dot products are 0.1 and 1000 * 1e-11 = 1e-8. If the axes were normalised before the
    // test, the second would be only 1e-11 and would pass.
    for (const Case& c : refused) {
        auto e = Raised<KXException>([&] {
            KCsys::Create(nullptr, KCreateVector3D(c.x[0], c.x[1], c.x[2]),
                          KCreateVector3D(c.y[0], c.y[1], c.y[2]));
        });
        ASSERT_FALSE(e.isNull());
        // The exact class is checked because Raised was asked only for the general exception type.
        EXPECT_TRUE(e->getCipTypeName() == "KException::XException");
    }
    // The lengths 2 and 3 are removed after the test. Z is then X cross Y: (0, 1, 0) x (0, 0, 1) =
    // (1, 0, 0).
    auto c = KCsys::Create(KCreatePoint3D(1, 2, 3), KCreateVector3D(0, 2, 0), KCreateVector3D(0, 0, 3));
    EXPECT_EQ(elems(c->GetXAxis()), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(elems(c->GetYAxis()), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(elems(c->GetZAxis()), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(elems(c->GetOrigin()), (std::vector<double>{1, 2, 3}));
    // The rows are X, Y, Z and the origin, the same layout as the other matrices.
    EXPECT_EQ(rowsOf(c->GetMatrix3D()),
              (std::vector<double>{0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 2, 3, 1}));
}

// A zero axis has a dot product of 0 with any other and so passes the perpendicularity test. No
// exception reports it: Z, the cross product, is zero too, and a caller can recognise such a
// system by that.
TEST(Csys, CreateMakesAnAxisShorterThanTheToleranceZero) {
    auto v = [](double x, double y, double z) { return KCreateVector3D(x, y, z); };
    struct Case {
        const char* what;
        xrchandle<KVector3D> x, y;
        std::vector<double> xAxis, yAxis;
    } cases[] = {
        {"zero X", v(0, 0, 0), v(0, 2, 0), {0, 0, 0}, {0, 1, 0}},
        {"X below the tolerance", v(1e-10, 0, 0), v(0, 1, 0), {0, 0, 0}, {0, 1, 0}},
        {"Y below the tolerance", v(0, 0, 5), v(0, -1e-10, 0), {0, 0, 1}, {0, 0, 0}},
        {"null Y", v(3, 0, 0), nullptr, {1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared outside the macro so that the result can be examined afterwards. If Create
        // throws, the handle stays null and the assertion ends the test before it is used.
        xrchandle<KCsys> s;
        EXPECT_NO_THROW(s = KCsys::Create(KCreatePoint3D(1, 2, 3), c.x, c.y));
        ASSERT_FALSE(s.isNull());
        EXPECT_EQ(elems(s->GetXAxis()), c.xAxis);
        EXPECT_EQ(elems(s->GetYAxis()), c.yAxis);
        EXPECT_EQ(elems(s->GetZAxis()), (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(elems(s->GetOrigin()), (std::vector<double>{1, 2, 3}));
    }
}

TEST(Csys, SettersNormalizeAndMatrices) {
    // The axes stand in the columns of the first three rows, the origin in the fourth row. The
    // third column, (9, 9, 9), is a Z that fits neither X nor Y.
    const double v[4][3] = {{2, 1, 9}, {0, 1, 9}, {0, 0, 9}, {4, 5, 6}}; // X = (2,0,0), Y = (1,1,0)
    auto c = kkCsys::Create(v);
    // X keeps its direction. Y loses its part along X, so (1, 1, 0) becomes (0, 1, 0), and Z is
    // computed anew from the two, which discards the (9, 9, 9).
    c->Normalize();
    EXPECT_EQ(elems(c->GetXAxis()), (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(elems(c->GetYAxis()), (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(elems(c->GetZAxis()), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(elems(c->GetOrigin()), (std::vector<double>{4, 5, 6}));

    // SetAxes stores the axes with the lengths given and skips a null one; only Normalize brings
    // them to unit length.
    c->SetAxes(KCreateVector3D(3, 0, 0), nullptr, KCreateVector3D(0, 0, 7));
    EXPECT_EQ(elems(c->GetXAxis()), (std::vector<double>{3, 0, 0}));
    EXPECT_EQ(elems(c->GetYAxis()), (std::vector<double>{0, 1, 0}));
    c->SetOrigin(nullptr);
    EXPECT_EQ(elems(c->GetOrigin()), (std::vector<double>{4, 5, 6}));

    // Degenerate axes are refused and leave the system as it was.
    c->SetAxes(nullptr, KCreateVector3D(6, 0, 0), nullptr); // Y along X
    // SetAxes accepted the parallel axes (3, 0, 0) and (6, 0, 0); the error appears only here,
    // since no perpendicular part of Y is left.
    EXPECT_FALSE(Raised<KXException>([&] { c->Normalize(); }).isNull());
    // The Z set earlier is still there with its length of 7, so Normalize must finish its checks
    // before it stores anything.
    EXPECT_EQ(elems(c->GetZAxis()), (std::vector<double>{0, 0, 7}));
    EXPECT_FALSE(Raised<KXException>([&] { kkCsys::Create()->Normalize(); }).isNull());

    // Row 0 of the matrix becomes X and the bottom row the origin, the reverse of GetMatrix3D.
    c->SetMatrix3D(KMatrix3D::CreateRotationMatrix(kPi / 2, nullptr, KCreatePoint3D(1, 0, 0)));
    ExpectNear(elems(c->GetXAxis()), {0, 1, 0});
    ExpectNear(elems(c->GetOrigin()), {1, -1, 0});
    c->SetMatrix3D(nullptr);
    ExpectNear(elems(c->GetOrigin()), {1, -1, 0});
}

/// One record of this module's object classes: name, getter, attributes "name:type" in order.
struct ValueRecord {
    const char* name;
    // The class's static getter; the record it returns is compared with the one found by name.
    xrttiobject* (*get)();
    std::vector<std::string> attrs;
};

TEST(ValueRecords, ClassRecordsAndTheirAttributes) {
    // The attributes are fewer than the getters: Csys lists only its matrix and not its axes,
    // Singularity leaves out IsConstantU, and Matrix3D lists nothing.
    const ValueRecord table[] = {
        {"KBase::BoxUV", &KBoxUV::getClassRtti, {"MinPoint:KBase::PointUV", "MaxPoint:KBase::PointUV"}},
        {"KBase::Box3D", &KBox3D::getClassRtti, {"MinPoint:KBase::Point3D", "MaxPoint:KBase::Point3D"}},
        {"KBase::Ray", &KRay::getClassRtti, {"Origin:KBase::Point3D", "Direction:KBase::Vector3D"}},
        {"KBase::CurveEvalData",
         &KCurveEvalData::getClassRtti,
         {"Parameter:real", "Point3D:KBase::Point3D", "Deriv1:KBase::Vector3D", "Deriv2:KBase::Vector3D"}},
        {"KBase::SurfaceEvalData",
         &KSurfaceEvalData::getClassRtti,
         {"PointUV:KBase::PointUV", "Point3D:KBase::Point3D", "UDeriv:KBase::Vector3D",
          "VDeriv:KBase::Vector3D", "UUDeriv:KBase::Vector3D", "UVDeriv:KBase::Vector3D",
          "VVDeriv:KBase::Vector3D", "Normal:KBase::Vector3D"}},
        {"KBase::Matrix3D", &KMatrix3D::getClassRtti, {}},
        {"KBase::Csys", &KCsys::getClassRtti, {"Matrix3D:KBase::Matrix3D"}},
        {"KBase::Singularity", &KSingularity::getClassRtti, {"Parameter:real", "Delta:real"}},
    };
    for (const ValueRecord& r : table) {
        SCOPED_TRACE(r.name);
        xrtti* mapped = cipRttiGetFromMap(r.name); // registered at load
        ASSERT_NE(mapped, nullptr);
        auto* rec = xrttistruct::softcast(mapped);
        ASSERT_NE(rec, nullptr);
        // The addresses are compared, not the contents: the getter and the type map must share one
        // record, or type comparisons by pointer would fail between them.
        EXPECT_EQ(static_cast<xrtti*>(r.get()), mapped);
        EXPECT_TRUE(rec->isRefCountable());
        EXPECT_EQ(rec->getBaseCount(), 0);
        std::vector<std::string> attrs;
        for (int32_t i = 0; i < rec->getAttrCount(); ++i) {
            // Name and type are joined into one string so that the comparison below covers both,
            // along with the order of the attributes.
            attrs.push_back(std::string(rec->getAttr(i)->nameText()) + ":" +
                            rec->getAttr(i)->getType()->nameText());
            EXPECT_EQ(rec->getAttr(i)->getFlag(), 0);
        }
        EXPECT_EQ(attrs, r.attrs);
    }
    const char* lists[] = {"KBase::SingularityList", "KBase::Matrix3DList", "KCommon::ObjList"};
    for (const char* name : lists)
        EXPECT_NE(xrttisequence::softcast(cipRttiGetFromMap(name)), nullptr) << name;
    // The list's element type is the very record of KObj, not another one of the same name.
    EXPECT_EQ(xrttisequence::cast(KObjList::getClassRtti())->getElemType(), KObj::getClassRtti());
}

TEST(ValueRecords, AttributesReadNewValuesAndKindTestsSeeOnlyTheirClass) {
    const double rows[2][2] = {{1, 2}, {3, 4}};
    auto box = kkBoxUV::Create(rows);
    auto* rec = xrttistruct::cast(KBoxUV::getClassRtti());
    // Each read calls for a new point, and both values stay alive, so their addresses can be
    // compared.
    xany a = rec->getAttr(0)->getValue(box.get()), b = rec->getAttr(0)->getValue(box.get());
    xrchandle<KPointUV> pa(KPointUV::cast(a.toObject())), pb(KPointUV::cast(b.toObject()));
    EXPECT_NE(pa.get(), pb.get()); // two distinct points with equal coordinates
    EXPECT_EQ(elems(pa), elems(pb));
    // The values read do not hold on to the box: its own handle is still the only reference.
    EXPECT_EQ(countOf(box.get()), 1);

    auto s = kkSingularity::Create(false, 0.5, 1e126); // the real's nil sentinel reads as nil
    auto* srec = xrttistruct::cast(KSingularity::getClassRtti());
    EXPECT_EQ(srec->getAttr(0)->getValue(s.get()).toReal(), 0.5);
    EXPECT_TRUE(srec->getAttr(1)->getValue(s.get()).isNil());
    // An attribute checks the class of the object it is given. Reading a singularity's attribute
    // from a box raises an exception instead of treating the box's memory as a singularity.
    EXPECT_FALSE(Raised<cipXTypeMismatch>([&] { srec->getAttr(0)->getValue(box.get()); }).isNull());

    auto m = KMatrix3D::Create();
    EXPECT_TRUE(KMatrix3D::isObjKindOf(m.get()));
    EXPECT_FALSE(KCsys::isObjKindOf(m.get()));
    // Null is allowed in the kind tests and matches no class.
    EXPECT_FALSE(KMatrix3D::isObjSameAs(nullptr));
    EXPECT_EQ(KCommon::softcast(m.get()), nullptr); // values are no kernel objects
    EXPECT_EQ(KCommon::softcast(box.get()), nullptr);
}

TEST(ObjLists, HoldKernelObjects) {
    xrchandle<KObjList> l(KObjList::create());
    xrchandle<KObj> o(new tObj(KSTATE_ACTIVE));
    l->append(o);
    // The list has one element at this point. Setting index 2 extends it to 3 and leaves a null
    // handle at index 1.
    l->set(2, o);
    EXPECT_EQ(l->size(), 3);
    EXPECT_EQ(l->get(2).get(), o.get());
    // The three references are the handle o and the elements 0 and 2; the null between them adds
    // none.
    EXPECT_EQ(countOf(o.get()), 3);
    xrchandle<KMatrix3DList> ml(KMatrix3DList::create());
    ml->append(KMatrix3D::Create());
    xrchandle<KSingularityList> sl(KSingularityList::create());
    // Inserting past the end of an empty list also fills the gap: index 0 becomes null and the new
    // element lands at index 1.
    sl->insert(1, kkSingularity::Create(true, 1, 2));
    EXPECT_TRUE(sl->get(0).isNull());
    EXPECT_EQ(sl->get(1)->GetDelta(), 2);
}

} // namespace
