// Points, vectors and colours: factories, checked element access, records.
#include "kernel_test_support.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Values, FactoriesStoreTheirArguments) {
    xrchandle<KPoint3D> p = KCreatePoint3D(1, 2, 3);
    EXPECT_EQ(p->Get(0), 1);
    EXPECT_EQ(p->Get(1), 2);
    EXPECT_EQ(p->Get(2), 3);
    EXPECT_EQ(countOf(p.get()), 1); // the one handle holds the only reference

    const double inf = std::numeric_limits<double>::infinity();
    // One value below zero, one above one and an infinity must all come back as they went in.
    xrchandle<KColorRGB> c = KCreateColorRGB(-0.5, 7, inf); // never validated
    EXPECT_EQ(c->Get(0), -0.5);
    EXPECT_EQ(c->Get(1), 7);
    EXPECT_EQ(c->Get(2), inf);
    xrchandle<KVector3D> v = KCreateVector3D(0, std::nan(""), 0);
    // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(v->Get(1)));
    xrchandle<KPointUV> uv = KCreatePointUV(4, 5);
    xrchandle<KVectorUV> vuv = KCreateVectorUV(6, 7);
    // 5 from the point plus 6 from the vector; a swapped coordinate in either would change the
    // sum.
    EXPECT_EQ(uv->Get(1) + vuv->Get(0), 11);

    const double xyz[3] = {7, 8, 9}, two[2] = {1.5, 2.5};
    // Create takes either an array or separate coordinates. The temporary handle lives until the
    // end of the full expression, long enough for the Get.
    EXPECT_EQ(kkPoint3D::Create(xyz)->Get(2), 9);
    EXPECT_EQ(kkVector3D::Create(4, 5, 6)->Get(0), 4);
    EXPECT_EQ(kkPointUV::Create(two)->Get(1), 2.5);

    // create() takes no coordinates and must give zeros, not uninitialised values.
    xrchandle<KPoint3D> zero(KPoint3D::create());
    EXPECT_EQ(zero->Get(0) + zero->Get(1) + zero->Get(2), 0);
}

TEST(Values, ImplementationObjectsAnswerAsTheirInterface) {
    xrchandle<KPoint3D> p = kkPoint3D::Create(1, 2, 3);
    // The object is made by kkPoint3D but reports the interface's type name, so type checks by
    // interface accept it.
    EXPECT_TRUE(p->getCipTypeName() == "KBase::Point3D");
    EXPECT_EQ(KPoint3D::softcast(p.get()), p.get());
    // A vector also has three coordinates, but the cast goes by type and gives null.
    EXPECT_EQ(KVector3D::softcast(p.get()), nullptr);
    EXPECT_TRUE(kkVector3D::Create(0, 0, 0)->getCipTypeName() == "KBase::Vector3D");
    EXPECT_TRUE(kkPointUV::Create(0, 0)->getCipTypeName() == "KBase::PointUV");
    xrchandle<KVectorUV> v(new kkVectorUV(3, 4));
    EXPECT_TRUE(v->getCipTypeName() == "KBase::VectorUV");
    EXPECT_EQ(v->Get(1), 4);
}

TEST(Values, IndexChecksRaiseTheObjectModelErrorsAndChangeNothing) {
    xrchandle<KPoint3D> p = KCreatePoint3D(1, 2, 3);
    xrchandle<KVector3D> v = KCreateVector3D(1, 2, 3);
    xrchandle<KColorRGB> c = KCreateColorRGB(1, 2, 3);
    xrchandle<KPointUV> uv = KCreatePointUV(1, 2);
    xrchandle<KVectorUV> vuv = KCreateVectorUV(1, 2);
    struct Case {
        xobject* object;
        // Either -1 or the number of elements, which is the first index too large: 3 for points,
        // vectors and colours, 2 for the UV types.
        int index;
        bool negative;
        std::function<void()> get, set;
    } cases[] = {
        {p.get(), -1, true, [&] { p->Get(-1); }, [&] { p->Set(-1, 9); }},
        {v.get(), 3, false, [&] { v->Get(3); }, [&] { v->Set(3, 9); }},
        {c.get(), -1, true, [&] { c->Get(-1); }, [&] { c->Set(-1, 9); }},
        {uv.get(), 2, false, [&] { uv->Get(2); }, [&] { uv->Set(2, 9); }},
        {vuv.get(), -1, true, [&] { vuv->Get(-1); }, [&] { vuv->Set(-1, 9); }},
    };
    for (const Case& k : cases) {
        for (const auto& call : {k.get, k.set}) {
            // A negative index and one that is too large raise different exception types. The
            // second also names the object and the dimension, which is 0 because these arrays have
            // just one.
            if (k.negative) {
                auto x = Raised<cipXNegativeIndex>(call);
                ASSERT_FALSE(x.isNull());
                EXPECT_EQ(x->getIndex(), k.index);
            } else {
                auto x = Raised<cipXInvalidArrayIndex>(call);
                ASSERT_FALSE(x.isNull());
                EXPECT_EQ(x->getCipObject().toObject(), k.object);
                EXPECT_EQ(x->getDimension(), 0);
                EXPECT_EQ(x->getIndex(), k.index);
            }
        }
    }
    // 1 + 2 + 3, unchanged; a Set that stored its 9 before checking the index could alter these
    // values.
    EXPECT_EQ(p->Get(0) + p->Get(1) + p->Get(2), 6);
    EXPECT_EQ(v->Get(2), 3);
    EXPECT_EQ(uv->Get(1), 2);
}

TEST(Values, GetPointCopiesOrLeavesTheArray) {
    double xyz[3] = {-1, -2, -3};
    // A null point is accepted and leaves the array as it was, so the sum stays -1 - 2 - 3 = -6.
    kkPoint3D::GetPoint(nullptr, xyz);
    EXPECT_EQ(xyz[0] + xyz[1] + xyz[2], -6);
    kkPoint3D::GetPoint(KCreatePoint3D(4, 5, 6), xyz);
    EXPECT_EQ(xyz[0], 4);
    EXPECT_EQ(xyz[2], 6);
}

TEST(Values, ArrayRecordsReadElementsThroughTheCheckedGet) {
    struct Case {
        const char* name;
        xrttiobject* (*record)();
        int dim;
    } cases[] = {
        {"KBase::Point3D", &KPoint3D::getClassRtti, 3},   {"KBase::Vector3D", &KVector3D::getClassRtti, 3},
        {"KBase::ColorRGB", &KColorRGB::getClassRtti, 3}, {"KBase::PointUV", &KPointUV::getClassRtti, 2},
        {"KBase::VectorUV", &KVectorUV::getClassRtti, 2},
    };
    for (const Case& c : cases) {
        auto* a = xrttiarray::cast(c.record());
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(cipRttiGetFromMap(c.name), c.record());
        EXPECT_TRUE(a->isRefCountable());
        EXPECT_EQ(a->getDimCount(), 1);
        EXPECT_EQ(a->getDim(0), c.dim);
        EXPECT_EQ(a->getElemType(), cipGetRtti_real());
        EXPECT_EQ(a->getFlag(), 0);
    }
    xrchandle<KPoint3D> p = KCreatePoint3D(1, 2, 3);
    auto* a = xrttiarray::cast(KPoint3D::getClassRtti());
    // getValue takes an array with one index per dimension, hence a single entry here. 1 selects
    // the second coordinate, 2, while 3 is one past the last.
    const int32_t at1[] = {1}, at3[] = {3};
    EXPECT_EQ(a->getValue(p.get(), at1).toReal(), 2);
    EXPECT_FALSE(Raised<cipXInvalidArrayIndex>([&] { a->getValue(p.get(), at3); }).isNull());
    EXPECT_EQ(countOf(p.get()), 1); // the reader's hold is gone again
    xrchandle<KVector3D> v = KCreateVector3D(0, 0, 0);
    // The index is valid and a vector has the same three reals, so only the object's type can be
    // the reason for the refusal.
    EXPECT_FALSE(Raised<cipXTypeMismatch>([&] { a->getValue(v.get(), at1); }).isNull());
}

} // namespace
