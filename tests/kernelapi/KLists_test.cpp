// Kernel lists: sharing of elements, the sequence index rules, growth, and the list records.
#include "kernel_test_support.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KLists.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

/// A list held by a handle, with a few points to put in it.
struct ListFixture : ::testing::Test {
    xrchandle<KPoint3DList> list{KPoint3DList::create()};
    std::vector<xrchandle<KPoint3D>> points;
    // Each point's x equals its position, so xs() shows which object sits where. There are 64 of
    // them, as many as the first storage holds, and fill() must not ask for more.
    ListFixture() {
        for (int i = 0; i < 64; ++i)
            points.push_back(KCreatePoint3D(i, 0, 0));
    }
    /// The x of each element, -1 for a null element.
    std::vector<double> xs() {
        std::vector<double> out;
        for (int i = 0; i < list->size(); ++i) {
            // A gap yields a null handle, which has to be tested before Get is called on it. -1 is
            // free as a marker because the points' x values run from 0 to 63.
            auto e = list->get(i);
            out.push_back(e.isNull() ? -1 : e->Get(0));
        }
        return out;
    }
    // This appends to what is already there; a test that needs exactly n elements clears the list
    // first.
    void fill(int n) {
        for (int i = 0; i < n; ++i)
            list->append(points[static_cast<size_t>(i)]);
    }
};

using Lists = ListFixture;

TEST_F(Lists, NewListIsEmptyAndGetChecksBothBounds) {
    EXPECT_EQ(countOf(list.get()), 1);
    EXPECT_EQ(list->size(), 0);
    EXPECT_EQ(list->capacityElements(), 0u); // no storage until the first growth
    // An index equal to the size is already past the end, so an empty list refuses even 0.
    auto past = Raised<cipXInvalidSeqIndex>([&] { list->get(0); });
    ASSERT_FALSE(past.isNull());
    EXPECT_EQ(past->getIndex(), 0);
    EXPECT_EQ(past->getCipObject().toObject(), static_cast<xobject*>(list.get()));
    auto neg = Raised<cipXNegativeIndex>([&] { list->get(-1); });
    ASSERT_FALSE(neg.isNull());
    EXPECT_EQ(neg->getIndex(), -1);
}

TEST_F(Lists, NegativeIndexesAreRefusedInArgumentOrderBeforeAnyChange) {
    fill(3);
    struct Case {
        // The index the exception must report. In remove(-5, -6) both arguments are bad, and the
        // reported -5 shows which was checked first.
        int want;
        std::function<void()> call;
    } cases[] = {
        {-2, [&] { list->set(-2, points[0]); }},
        {-3, [&] { list->insert(-3, points[0]); }},
        {-4, [&] { list->insertSeq(-4, list.get()); }},
        {-5, [&] { list->remove(-5, -6); }}, // the first index first
        {-6, [&] { list->remove(1, -6); }},
    };
    for (const Case& c : cases) {
        auto x = Raised<cipXNegativeIndex>(c.call);
        ASSERT_FALSE(x.isNull());
        EXPECT_EQ(x->getIndex(), c.want);
        EXPECT_EQ(xs(), (std::vector<double>{0, 1, 2}));
    }
}

TEST_F(Lists, WritesPastTheEndFillTheGapWithNullHandles) {
    // Setting index 5 of an empty list makes its size 6, with slots 0 to 4 null.
    list->set(5, points[7]);
    EXPECT_EQ(xs(), (std::vector<double>{-1, -1, -1, -1, -1, 7}));

    list->clear();
    list->append(points[0]);
    list->insert(3, points[4]);
    EXPECT_EQ(xs(), (std::vector<double>{0, -1, -1, 4}));

    xrchandle<KPoint3DList> empty(KPoint3DList::create());
    // The index alone makes the list grow: from size 4 it is padded with nulls to 6, although the
    // inserted sequence is empty.
    list->insertSeq(6, empty.get());
    EXPECT_EQ(xs(), (std::vector<double>{0, -1, -1, 4, -1, -1}));
    list->insert(1, points[1]); // inside: the tail moves up
    EXPECT_EQ(xs(), (std::vector<double>{0, 1, -1, -1, 4, -1, -1}));
}

TEST_F(Lists, RemoveTakesEitherOrderAndClipsItsRange) {
    // The range includes its lower bound and excludes the upper one, whichever is given first: (3,
    // 1) and (1, 3) both remove elements 1 and 2. 100 is cut to the size 5, a range wholly past
    // the end removes nothing, and neither do equal bounds.
    struct Case {
        int a, b;
        std::vector<double> want;
    } cases[] = {
        {3, 1, {0, 3, 4}}, {1, 3, {0, 3, 4}}, {1, 100, {0}}, {7, 9, {0, 1, 2, 3, 4}}, {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        list->clear();
        fill(5);
        list->remove(c.a, c.b);
        EXPECT_EQ(xs(), c.want) << c.a << ", " << c.b;
    }
}

TEST_F(Lists, ElementsAreSharedAndCountedExactly) {
    KPoint3D* p = points[2].get();
    list->append(points[2]);
    list->append(points[2]); // stored twice: held twice
    // Two references from the list and one from the fixture's vector.
    EXPECT_EQ(countOf(p), 3);
    EXPECT_EQ(list->get(1).get(), p); // the object itself, not a copy
    // Overwriting a slot releases the object that was in it, so the count drops from 3 to 2.
    list->set(0, points[3]);
    EXPECT_EQ(countOf(p), 2);
    list->remove(1, 2);
    EXPECT_EQ(countOf(p), 1);

    // A list that alone holds its elements deletes them when cleared; the storage stays.
    list->append(KCreatePoint3D(9, 9, 9));
    // Slot 0 still holds points[3], so the new point is at 1. This handle also keeps the point
    // alive, so its count can still be read after the clear.
    xrchandle<KPoint3D> watch = list->get(1);
    EXPECT_EQ(countOf(watch.get()), 2);
    uint32_t capacity = list->capacityElements();
    list->clear();
    EXPECT_EQ(countOf(watch.get()), 1);
    EXPECT_EQ(list->capacityElements(), capacity);
}

TEST_F(Lists, DeletingTheListReleasesItsElements) {
    fill(4);
    EXPECT_EQ(countOf(points[0].get()), 2);
    // The fixture's handle is the only one, so assigning null deletes the list, which must then
    // give up one reference for each element.
    list = nullptr;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(countOf(points[static_cast<size_t>(i)].get()), 1);
}

TEST_F(Lists, StorageStartsAtSixtyFourSlotsDoublesAndNeverShrinks) {
    // One object fills all the slots, so its count is the number of non-null elements plus one for
    // this handle.
    xrchandle<KPoint3D> p = KCreatePoint3D(1, 2, 3);
    list->append(p);
    EXPECT_EQ(list->capacityElements(), 64u);
    for (int i = 1; i < 64; ++i)
        list->append(p);
    EXPECT_EQ(list->capacityElements(), 64u);
    list->append(p); // the 65th
    EXPECT_EQ(list->capacityElements(), 128u);
    EXPECT_EQ(list->size(), 65);
    EXPECT_EQ(countOf(p.get()), 66); // every element kept its object across the move
    // Index 300 needs 301 slots, so 128 doubles to 256 and then to 512. The slots from 65 to 299
    // become null and add nothing to the count.
    list->set(300, p);               // doubled as often as needed at once
    EXPECT_EQ(list->capacityElements(), 512u);
    // The upper bound equals the size, so this empties the list; the count of 1 below shows that
    // every slot released its object.
    list->remove(0, 301);
    EXPECT_EQ(list->size(), 0);
    EXPECT_EQ(list->capacityElements(), 512u);
    EXPECT_EQ(countOf(p.get()), 1);
}

TEST_F(Lists, InsertingAListIntoItselfCopiesItsElementsFirst) {
    fill(64); // full storage: the insertion must grow it
    // The result is element 0, then the copied 0 to 63, then the old tail 1 to 63: 1 + 64 + 63 =
    // 128. Reading the source while it is being moved or reallocated would give other values at 64
    // and 65.
    list->insertSeq(1, list.get());
    ASSERT_EQ(list->size(), 128);
    EXPECT_EQ(list->get(0)->Get(0), 0);
    EXPECT_EQ(list->get(1)->Get(0), 0);
    EXPECT_EQ(list->get(64)->Get(0), 63);
    EXPECT_EQ(list->get(65)->Get(0), 1);
    // One reference from the fixture, one from the original slot and one from the inserted copy.
    EXPECT_EQ(countOf(points[1].get()), 3);
}

TEST_F(Lists, GrowthPastTheLimitIsRefusedAsAnIndexError) {
    fill(2);
    // Used as an index, the limit itself is already too large, since it would need one element
    // more than allowed.
    const int limit = KPoint3DList::kMaxElements;
    for (auto call : std::vector<std::function<void()>>{[&] { list->set(limit, points[0]); },
                                                        [&] { list->insert(limit, points[0]); },
                                                        [&] { list->insertSeq(limit, list.get()); }}) {
        auto x = Raised<cipXInvalidSeqIndex>(call);
        ASSERT_FALSE(x.isNull());
        EXPECT_EQ(x->getIndex(), limit);
        // The size is unchanged, so the refusal comes before any gap is filled.
        EXPECT_EQ(list->size(), 2);
    }
}

/// A list whose append is overridden: `add` must reach it.
class tCountingList : public KVector3DList {
public:
    // Counts the call, then forwards it so that the element is really stored; the test checks
    // both.
    void append(handle_type e) override {
        ++appends;
        KVector3DList::append(e);
    }
    int appends = 0;
};

TEST(ListsAdd, ReachesAnOverriddenAppend) {
    xrchandle<tCountingList> l(new tCountingList);
    l->add(KCreateVector3D(1, 0, 0));
    EXPECT_EQ(l->appends, 1);
    EXPECT_EQ(l->size(), 1);
}

TEST(ListRecords, SequenceRecordsReadSizeAndElements) {
    struct Case {
        const char* name;
        xrttiobject* (*record)();
        xrttiobject* (*element)();
    } cases[] = {
        {"KBase::PointUVList", &KPointUVList::getClassRtti, &KPointUV::getClassRtti},
        {"KBase::Point3DList", &KPoint3DList::getClassRtti, &KPoint3D::getClassRtti},
        {"KBase::VectorUVList", &KVectorUVList::getClassRtti, &KVectorUV::getClassRtti},
        {"KBase::Vector3DList", &KVector3DList::getClassRtti, &KVector3D::getClassRtti},
    };
    for (const Case& c : cases) {
        auto* s = xrttisequence::cast(c.record());
        ASSERT_NE(s, nullptr) << c.name;
        // The pointers are compared, so the name must lead to the very same record and not to an
        // equal one.
        EXPECT_EQ(cipRttiGetFromMap(c.name), c.record());
        EXPECT_EQ(s->getElemType(), c.element());
        EXPECT_EQ(s->getFlag(), 1);
        EXPECT_TRUE(s->isRefCountable());
    }
    xrchandle<KPoint3DList> l(KPoint3DList::create());
    xrchandle<KPoint3D> p = KCreatePoint3D(1, 2, 3);
    l->append(p);
    // The list has one element, so setting index 2 leaves a null at 1 and makes the size 3.
    l->set(2, p);
    auto* s = xrttisequence::cast(KPoint3DList::getClassRtti());
    EXPECT_EQ(s->getSize(l.get()), 3);
    EXPECT_EQ(s->getValue(l.get(), 0).toObject(), static_cast<xobject*>(p.get()));
    // A null element is read as nil, which is distinct from the error that index 3 raises.
    EXPECT_TRUE(s->getValue(l.get(), 1).isNil());
    EXPECT_FALSE(Raised<cipXInvalidSeqIndex>([&] { s->getValue(l.get(), 3); }).isNull());
    EXPECT_EQ(countOf(l.get()), 1);
    // The handle and slots 0 and 2 make three; reading through the record left no reference
    // behind.
    EXPECT_EQ(countOf(p.get()), 3);
    EXPECT_EQ(KPoint3DList::softcast(p.get()), nullptr);
}

} // namespace
