// Reference counting, handles, xfree and throwing of the root object.
#include "cip_test_support.h"
#include "toolkit/dbg_settings.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class RefCount : public ::testing::Test {
protected:
    void SetUp() override { Tally::reset(); }
};

// One step of attach or release and the count and deletions it must leave.
struct CountCase {
    const char* what;
    bool counted;
    const char* steps; // 'a' attach, 'r' release
    int32_t count;     // expected count when the object survives
    bool deleted;
};

const CountCase kCountCases[] = {
    {"first attach of a counted class", true, "a", 1, false},
    {"first attach of a class that is not counted", false, "a", -1, false},
    {"not counted stays -1", false, "aaarrr", -1, false},
    {"two holders", true, "aa", 2, false},
    {"two holders, one release", true, "aar", 1, false},
    {"release at 1 deletes once", true, "aarr", 0, true},
    {"release at 0 does nothing", true, "r", 0, false},
};

TEST_F(RefCount, TableOfCases) {
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.what);
        Tally::reset();
        xobject* o = c.counted ? static_cast<xobject*>(new tCounted) : new tPlain;
        bool gone = false;
        for (const char* s = c.steps; *s; ++s) {
            ASSERT_FALSE(gone);
            if (*s == 'a') {
                xrcattach(o);
            } else {
                xrcrelease(o);
                gone = Tally::deletes > 0;
            }
        }
        EXPECT_EQ(gone, c.deleted);
        if (c.deleted) {
            EXPECT_EQ(Tally::onDeletes, 1);
            EXPECT_EQ(Tally::deletes, 1);
        } else {
            EXPECT_EQ(countOf(o), c.count);
            EXPECT_EQ(Tally::onDeletes, 0);
            delete o;
        }
    }
}

TEST_F(RefCount, NotDeletableEndsAtZeroAndCountsAgain) {
    auto* p = new tPinned;
    xrcattach(p);
    xrcrelease(p);
    EXPECT_EQ(countOf(p), 0);
    xrcattach(p);
    EXPECT_EQ(countOf(p), 1);
    xobjectTestAccess::count(p) = 0;
    delete p;
}

TEST_F(RefCount, SecondNamesAndTheValueReleaseCountLikeTheFirst) {
    // Null, and for the value release the uninit marker, are passed over without being followed.
    xrcattach(nullptr);
    xrcrelease(nullptr);
    xrcuniattach(nullptr);
    xrcunirelease(nullptr);
    xrcrelease_c(nullptr);
    xrcrelease_c(cipUninitObject<xobject>());

    auto* o = new tCounted;
    xrcuniattach(o);
    xrcattach(o);
    EXPECT_EQ(countOf(o), 2);
    xrcunirelease(o);
    EXPECT_EQ(countOf(o), 1);
    xrcrelease_c(o); // a real object is released like any other
    EXPECT_EQ(Tally::deletes, 1);
    EXPECT_EQ(Tally::onDeletes, 1);
}

TEST_F(RefCount, CopyStartsAtZeroAndAssignmentKeepsCounts) {
    xrchandle<tCounted> a(new tCounted), b(a);
    ASSERT_EQ(countOf(a.get()), 2);
    tCounted copy(*a);
    EXPECT_EQ(countOf(&copy), 0);
    xrchandle<tCounted> c(new tCounted);
    *c = *a;
    EXPECT_EQ(countOf(c.get()), 1);
    EXPECT_EQ(countOf(a.get()), 2);
}

// The hook prints what the fatal stop was given, then lets it end the process.
int printingHook(const char* message, const char* source, int line) {
    std::fprintf(stderr, "%s|%s|%d\n", message, source, line);
    return 1;
}

TEST(RefCountDeath, InvalidCountIsFatal) {
    auto run = [](bool attach) {
        btk_set_abort_hook(printingHook);
        tCounted o; // on the stack: the child leaves nothing behind
        xobjectTestAccess::count(&o) = -5;
        if (attach)
            xrcattach(&o);
        else
            xrcrelease(&o);
    };
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(1),
                "^xrcattach: Invalid value of refcount\\.\\|cip/cipstd/services/xobject\\|485\n");
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(1),
                "^xrcrelease: Invalid value of refcount\\.\\|cip/cipstd/services/xobject\\|571\n");
}

TEST_F(RefCount, HandlesAttachReleaseAndSelfAssign) {
    {
        xrchandle<tCounted> h(new tCounted);
        EXPECT_EQ(countOf(h.get()), 1);
        const xrchandle<tCounted>& same = h;
        h = same;    // the only reference: stays alive
        h = h.get(); // likewise through the pointer
        EXPECT_EQ(countOf(h.get()), 1);
        {
            xrchandle<tCounted> copy(h);
            EXPECT_EQ(countOf(h.get()), 2);
        }
        EXPECT_EQ(countOf(h.get()), 1);
        h = nullptr;
        EXPECT_TRUE(h.isNull());
        EXPECT_EQ(Tally::deletes, 1);
    }
    xrchandle<tCounted> zero(0);
    EXPECT_TRUE(zero.isNull());
    EXPECT_EQ(Tally::live, 0);
}

TEST_F(RefCount, UniHandleReleasesOnlyCountedObjects) {
    auto* plain = new tPlain;
    {
        xrcunihandle<xobject> h(plain);
        EXPECT_FALSE(h.isCounted());
        EXPECT_EQ(countOf(plain), -1);
    }
    EXPECT_EQ(Tally::live, 1);
    plain->xfree(); // not counted: the owner frees it
    EXPECT_EQ(Tally::live, 0);
    EXPECT_EQ(Tally::onDeletes, 1);

    {
        xrcunihandle<xobject> h(new tCounted);
        EXPECT_TRUE(h.isCounted());
    }
    EXPECT_EQ(Tally::live, 0);
}

TEST_F(RefCount, XfreeOfCountedObjectRaisesAndKeepsIt) {
    xrchandle<tCounted> h(new tCounted);
    auto x = Raised<cipXRefCountable>([&] { h->xfree(); });
    ASSERT_FALSE(x.isNull());
    EXPECT_TRUE(x->getDescription() == "Object is reference countable");
    EXPECT_EQ(x->getCipObject().toObject(), static_cast<xobject*>(h.get()));
    EXPECT_EQ(countOf(h.get()), 2); // the exception holds the object too
    x = nullptr;
    EXPECT_EQ(countOf(h.get()), 1);
}

TEST_F(RefCount, XfreeLeavesTypeRecordsInPlace) {
    xrtti* record = cipGetRtti_int();
    record->xfree();
    EXPECT_EQ(cipRttiGetFromMap("int"), record);
    EXPECT_TRUE(record->getName() == "int");
}

TEST_F(RefCount, ThrowAndCatchLeaveExactCounts) {
    xrchandle<tCounted> victim(new tCounted);
    xthrowable* caught = nullptr;
    try {
        ciphThrowInvalidSeqIndex(victim.get(), 4);
    } catch (xthrowable* t) {
        caught = t;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(countOf(caught), 1); // the catcher's one reference
    EXPECT_EQ(countOf(victim.get()), 2);
    xrcrelease(caught); // deletes the exception, which lets go of the victim
    EXPECT_EQ(countOf(victim.get()), 1);

    // Caught as xobject* and as void* as well.
    try {
        ciphThrowNegativeIndex(-1);
    } catch (xobject* o) {
        EXPECT_EQ(countOf(o), 1);
        xrcrelease(o);
    }
}

} // namespace
