// Typed sequences: index rules, growth, element kinds, self-insertion, records and exact counts.
#include "cip_test_support.h"

#include "cip/cipTypeMap_internal.h"
#include "vbase/cip/xsequence.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <new>
#include <vector>

namespace {

// Tests the limits of the typed sequences: which indexes raise, how gaps are filled, when storage
// grows and who holds references. Negative indexes always raise here; past the end only get
// raises, while set and the inserts extend the sequence and remove clips its range. Make builds a
// sequence by appending values one at a time, and Items copies an integer sequence out for
// comparison. The object-count test resets the shared Tally first and reads it only after its
// handles have left scope. The last tests reach the same sequences through their type records and
// use one as the index list of an array record.
template <class S> xrchandle<S> Make(std::vector<typename S::value_type> values = {}) {
    xrchandle<S> s(S::create());
    for (const auto& v : values)
        s->append(v);
    return s;
}

// Reads through size and get, so a size larger than the stored elements would show up as an
// exception.
std::vector<xint> Items(xintsequence* s) {
    std::vector<xint> out;
    for (int i = 0; i < s->size(); ++i)
        out.push_back(s->get(i));
    return out;
}

TEST(Sequences, EveryNegativeIndexRaisesBeforeAnythingChanges) {
    auto s = Make<xintsequence>({7, 8, 9});
    xintsequence* p = s.get();
    // Each case gives the index that the exception must report. When both arguments of remove are
    // negative, as with -4 and -5, the first one is reported.
    struct Case {
        const char* op;
        std::function<void()> call;
        int index;
    } cases[] = {
        {"get", [&] { p->get(-1); }, -1},
        {"set", [&] { p->set(INT_MIN, 1); }, INT_MIN},
        {"insert", [&] { p->insert(-2, 1); }, -2},
        {"insertSeq", [&] { p->insertSeq(-3, p); }, -3},
        {"remove first", [&] { p->remove(-4, -5); }, -4},
        {"remove second", [&] { p->remove(1, -5); }, -5},
    };
    for (const Case& c : cases) {
        auto x = Raised<cipXNegativeIndex>(c.call);
        ASSERT_FALSE(x.isNull()) << c.op;
        EXPECT_EQ(x->getIndex(), c.index) << c.op;
        // The contents are compared after each failure, because the index must be checked before
        // any element is moved or storage is extended.
        EXPECT_EQ(Items(p), (std::vector<xint>{7, 8, 9})) << c.op;
    }
}

TEST(Sequences, OnlyGetRaisesPastTheEndAndNeverReadsAWrappedOffset) {
    auto s = Make<xintsequence>({5});
    // With 4-byte elements, 0x40000000 * 4 is 2^32, which wraps to offset 0 in 32 bits and would
    // quietly read the first element. The index must be compared with the size before it is
    // multiplied.
    for (int index : {1, 2, 0x40000000, INT_MAX}) {
        auto x = Raised<cipXInvalidSeqIndex>([&] { s->get(index); });
        ASSERT_FALSE(x.isNull()) << index;
        EXPECT_EQ(x->getIndex(), index);
        EXPECT_EQ(x->getCipObject().toObject(), static_cast<xobject*>(s.get()));
        EXPECT_TRUE(x->getDescription() == "Sequence index is out of range");
    }
    EXPECT_EQ(countOf(s.get()), 1); // the released exceptions hold no reference any more
    auto empty = Make<xintsequence>();
    // In an empty sequence even index 0 is past the end.
    EXPECT_EQ(Raised<cipXInvalidSeqIndex>([&] { empty->get(0); })->getIndex(), 0);
}

TEST(Sequences, SetInsertAndInsertSeqPastTheEndExtendWithZeros) {
    auto s = Make<xintsequence>();
    s->append(-1);
    s->remove(0, 1); // leaves a non-zero byte pattern behind in the storage
    // Setting index 5 of an empty sequence makes its size 6. Positions 0 to 4 must be cleared
    // explicitly, as the storage still holds the bytes of the removed -1.
    s->set(5, 42);
    EXPECT_EQ(Items(s.get()), (std::vector<xint>{0, 0, 0, 0, 0, 42}));
    auto t = Make<xintsequence>({1});
    t->insert(3, 9);
    EXPECT_EQ(Items(t.get()), (std::vector<xint>{1, 0, 0, 9}));
    auto u = Make<xintsequence>({4, 5});
    // The sequence has 4 elements, so inserting at 6 first fills positions 4 and 5 with zeros and
    // then adds the two new values.
    t->insertSeq(6, u.get());
    EXPECT_EQ(Items(t.get()), (std::vector<xint>{1, 0, 0, 9, 0, 0, 4, 5}));
}

TEST(Sequences, RemoveTakesEitherOrderAndClips) {
    // The smaller bound is included and the larger one is not: both (3, 1) and (1, 3) remove the
    // elements at 1 and 2. A range that starts past the end, such as (7, 9), removes nothing.
    struct Case {
        int from, to;
        std::vector<xint> left;
    } cases[] = {
        {3, 1, {0, 3, 4}},       {1, 3, {0, 3, 4}},       {1, 100, {0}},
        {7, 9, {0, 1, 2, 3, 4}}, {5, 5, {0, 1, 2, 3, 4}}, {0, INT_MAX, {}},
    };
    for (const Case& c : cases) {
        auto s = Make<xintsequence>({0, 1, 2, 3, 4});
        s->remove(c.from, c.to);
        EXPECT_EQ(Items(s.get()), c.left) << c.from << "," << c.to;
    }
}

TEST(Sequences, ASizeBeyondTheByteLimitFailsAndLeavesTheSequence) {
    auto s = Make<xintsequence>({1, 2});
    // Index INT_MAX needs INT_MAX + 1 elements, which no longer fits an int. The size must be
    // worked out in a wider type, or it would turn negative.
    EXPECT_THROW(s->set(INT_MAX, 3), std::bad_alloc);
    // This needs 2^30 + 1 elements of 4 bytes, just over 2^32 bytes. The request has to fail
    // before the size or the contents change.
    EXPECT_THROW(s->insert(0x40000000, 3), std::bad_alloc);
    EXPECT_EQ(Items(s.get()), (std::vector<xint>{1, 2}));
    auto a = Make<xanysequence>();
    EXPECT_THROW(a->set(0x08000000, xany(xint(1))), std::bad_alloc); // 2^27 * 32 bytes
    EXPECT_EQ(a->size(), 0);
}

TEST(Sequences, GrowthDoublesFromTheInitialElementCount) {
    auto s = Make<xintsequence>();
    for (int i = 0; i < 64; ++i)
        s->append(i);
    // Storage that is exactly full is not enlarged yet. The 65th element makes it double.
    EXPECT_EQ(s->storageBytes(), 64 * sizeof(xint));
    s->append(64);
    EXPECT_EQ(s->storageBytes(), 128 * sizeof(xint));
    for (int i = 0; i <= 64; ++i)
        ASSERT_EQ(s->get(i), i);
    s->clear();
    EXPECT_EQ(s->size(), 0);
    EXPECT_EQ(s->storageBytes(), 128 * sizeof(xint)); // never shrinks

    auto a = Make<xanysequence>();
    for (int i = 0; i < 11; ++i)
        a->append(xany(xint(i)));
    // The first allocation for xany holds 11 elements, so the twelfth doubles it to 22. The values
    // read afterwards show that the elements survived the move.
    EXPECT_EQ(a->storageBytes(), 11 * sizeof(xany));
    a->append(xany("twelve"));
    EXPECT_EQ(a->storageBytes(), 22 * sizeof(xany));
    EXPECT_EQ(a->get(10).toInt(), 10);
    EXPECT_TRUE(a->get(11).toXString() == "twelve");
    EXPECT_EQ(Make<xboolsequence>({1})->storageBytes(), 256u);
    EXPECT_EQ(Make<xstringsequence>({xstring("s")})->storageBytes(), 22 * sizeof(xstring));
}

TEST(Sequences, StringAndAnyGapsHoldNilAndUninit) {
    auto s = Make<xstringsequence>();
    s->set(5, xstring("five"));
    ASSERT_EQ(s->size(), 6);
    // A gap holds the empty value of the element type: nil for strings and uninitialized for xany,
    // where the integer sequences use 0.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(s->get(i).isNil());
    EXPECT_TRUE(s->get(5) == "five");
    auto a = Make<xanysequence>();
    a->set(5, xany(xreal(2.5)));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(a->get(i).isUninit());
    EXPECT_EQ(a->get(5).toReal(), 2.5);
}

TEST(Sequences, ClearDropsStringReferencesAndSharedTextSurvives) {
    xstring shared("kept by the caller");
    auto s = Make<xstringsequence>({shared, xstring("only here"), shared});
    // The shared text sits in positions 0 and 2, so one reference goes here and the other in
    // clear. Releasing either one twice would destroy the text the caller still holds.
    s->remove(0, 1);
    s->clear();
    EXPECT_EQ(s->size(), 0);
    EXPECT_TRUE(shared == "kept by the caller");
}

TEST(Sequences, InsertSeqOfItselfReadsTheElementsFirst) {
    auto s = Make<xintsequence>({1, 2, 3});
    // The whole of 1, 2, 3 goes in before the old element 1, giving 1, 1, 2, 3, 2, 3. Reading the
    // source after the tail has shifted would copy elements that were already moved.
    s->insertSeq(1, s.get());
    EXPECT_EQ(Items(s.get()), (std::vector<xint>{1, 1, 2, 3, 2, 3}));

    // A string sequence that must grow while inserting itself.
    auto t = Make<xstringsequence>();
    for (int i = 0; i < 20; ++i)
        t->append(xstring(std::to_string(i).c_str()));
    // Going from 20 to 40 strings exceeds the 22 allocated, so the storage is replaced while it is
    // also the source of the copy.
    t->insertSeq(0, t.get());
    ASSERT_EQ(t->size(), 40);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(t->get(i) == std::to_string(i % 20).c_str()) << i;
    // A null source inserts nothing and raises nothing.
    t->insertSeq(3, nullptr);
    EXPECT_EQ(t->size(), 40);
}

TEST(Sequences, AnyElementsHoldingObjectsCountExactly) {
    Tally::reset();
    {
        xrchandle<tCounted> o(new tCounted);
        auto a = Make<xanysequence>({xany(static_cast<xobject*>(o.get()))});
        // One reference belongs to the handle and one to the element in the sequence. The
        // temporary values used to build it have already released theirs.
        EXPECT_EQ(countOf(o.get()), 2);
        auto b = Make<xanysequence>();
        b->insertSeq(0, a.get());
        EXPECT_EQ(countOf(o.get()), 3);
        for (int i = 0; i < 30; ++i) // growth moves the values without changing counts
            b->append(xany(xint(i)));
        EXPECT_EQ(countOf(o.get()), 3);
        // Position 0 of b holds the object, so removing it gives back exactly one reference.
        b->remove(0, 1);
        EXPECT_EQ(countOf(o.get()), 2);
        EXPECT_EQ(Raised<cipXInvalidSeqIndex>([&] { a->get(1); })->getIndex(), 1);
        EXPECT_EQ(countOf(a.get()), 1);
    }
    EXPECT_EQ(Tally::live, 0);
    // One delete together with no live objects shows that the last reference freed the object
    // once, neither leaking it nor freeing it twice.
    EXPECT_EQ(Tally::deletes, 1);
}

TEST(Sequences, AddReachesAppend) {
    auto b = Make<xboolsequence>();
    b->add(1);
    // Nil is stored as an ordinary boolean element and must come back as nil, not as true or
    // false.
    b->add(kXboolNil);
    EXPECT_EQ(b->size(), 2);
    EXPECT_EQ(b->get(1), kXboolNil);
    auto r = Make<xrealsequence>();
    r->add(1.5);
    EXPECT_EQ(r->get(0), 1.5);
}

TEST(SequenceRecords, ReachedThroughTheTypeMap) {
    struct Case {
        const char* name;
        xrtti* elem;
    } cases[] = {{"booleanseq", cipGetRtti_bool()},
                 {"intseq", cipGetRtti_int()},
                 {"realseq", cipGetRtti_real()},
                 {"stringseq", cipGetRtti_string()},
                 {"anyseq", cipGetRtti_any()}};
    for (const Case& c : cases) {
        auto* r = xrttisequence::softcast(cipRttiGetFromMap(c.name));
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->getElemType(), c.elem) << c.name;
        EXPECT_TRUE(r->isRefCountable());
        EXPECT_EQ(r->getFlag(), 0);
    }
    // The class and the type map must share one record, since records are compared by address
    // here.
    EXPECT_EQ(xintsequence::getClassRtti(), cipRttiGetFromMap("intseq"));

    auto* rec = xrttisequence::cast(cipRttiGetFromMap("intseq"));
    auto s = Make<xintsequence>({7, 8, 9, kXintNil});
    // A nil element counts towards the size like any other, and reading it through the record
    // gives a nil value.
    EXPECT_EQ(rec->getSize(s.get()), 4);
    EXPECT_EQ(rec->getValue(s.get(), 2).toInt(), 9);
    EXPECT_TRUE(rec->getValue(s.get(), 3).isNil());
    EXPECT_EQ(countOf(s.get()), 1);
    EXPECT_TRUE(s->getCipTypeName() == "intseq");

    auto str = Make<xstringsequence>({xstring("x")});
    // A string sequence is also a sequence, but this record accepts only its own class and must
    // refuse before it reads the storage as integers.
    auto x = Raised<cipXTypeMismatch>([&] { rec->getSize(str.get()); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getTypeName() == "intseq");
    EXPECT_NE(Raised<cipXInvalidSeqIndex>([&] { rec->getValue(s.get(), 4); }).get(), nullptr);
    EXPECT_EQ(countOf(s.get()), 1);
    // Holds the record of "stringseq" and reads a string element through the same interface.
    auto* anyRec = xrttisequence::cast(cipRttiGetFromMap("stringseq"));
    EXPECT_TRUE(anyRec->getValue(str.get(), 0).toXString() == "x");
    EXPECT_EQ(xintsequence::softcast(str.get()), nullptr);
}

// An array record of eleven dimensions whose element is the sum of its indices times their rank.
xany WeightedSum(xobject*, const int32_t* at) {
    xint sum = 0;
    // The bound must equal the number of dimensions in kEleven, because the function receives a
    // bare pointer with no length.
    for (int i = 0; i < 11; ++i)
        sum += (i + 1) * at[i];
    return xany(sum);
}
constexpr cipArrayDesc kEleven = {"test::Eleven", true, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
                                  cipGetRtti_int, 0,    WeightedSum};

TEST(SequenceRecords, ArrayRecordReadsWithAnIndexSequence) {
    xrttiobject* slot = nullptr;
    auto* rec = xrttiarray::cast(cipMakeRecord(slot, kEleven));
    // The ones stand at the odd ranks, so the sum is 1 + 3 + 5 + 7 + 9 + 11 = 36. The weights make
    // an index read from the wrong position change the result.
    auto idx = Make<xintsequence>({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1});
    EXPECT_EQ(rec->getValue(nullptr, idx).toInt(), 1 + 3 + 5 + 7 + 9 + 11);
    // The index sequence is passed as a handle, and any reference taken for the call must be given
    // back.
    EXPECT_EQ(countOf(idx.get()), 1);
    EXPECT_EQ(rec->getValue(nullptr, xrchandle<xintsequence>()).getTag(), xany::tInt); // no indices: zeros
}

} // namespace
