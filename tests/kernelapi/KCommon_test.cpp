// Kernel objects with a state, the callback root, and the byte-buffer view.
#include "kernelapi/kernel_test_support.h"

#include "vbase/cip/xsequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The state comes back as it stands after the hook has run. A dormant object whose hook sets
// KSTATE_ACTIVE therefore reads active at once, and a next of -1 leaves the start state. Deleted
// is final: the hook does not run, so updates stays 0 and the waiting KSTATE_ACTIVE has no effect.
TEST(KernelObjects, GetObjStateRunsTheUpdateHookUnlessDeleted) {
    struct Row {
        KObjState start;
        int next;
        KObjState expected;
        int updates;
    };
    const Row table[] = {
        {KSTATE_ACTIVE, -1, KSTATE_ACTIVE, 1},
        {KSTATE_DORMANT, -1, KSTATE_DORMANT, 1},
        {KSTATE_ACTIVE, KSTATE_DELETED, KSTATE_DELETED, 1},
        {KSTATE_DORMANT, KSTATE_ACTIVE, KSTATE_ACTIVE, 1},
        {KSTATE_DELETED, KSTATE_ACTIVE, KSTATE_DELETED, 0},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.start);
        xrchandle<tObj> o(new tObj(r.start));
        o->next = r.next;
        KObj* k = o.get();
        EXPECT_EQ(k->GetObjState(), r.expected);
        EXPECT_EQ(o->updates, r.updates);
    }
}

TEST(KernelObjects, ImplementationRootsAndClientCallbacks) {
    // The handle owns the object; raw only keeps its concrete type for the address comparison
    // below.
    auto* raw = new tObj(KSTATE_ACTIVE);
    xrchandle<KObj> o(raw);
    kkImplRoot* root = o->_CastToImpl();
    ASSERT_NE(root, nullptr);
    // The root is the object's own kkImplRoot base, reached without a helper object, so its
    // address must match what the static cast computes.
    EXPECT_EQ(root, static_cast<kkImplRoot*>(raw));
    EXPECT_FALSE(root->IsAWrapper());
    EXPECT_EQ(root->GetJournalBase(), nullptr);

    // A client's callback has no implementation side; a kernel-implemented one has.
    xrchandle<KCAction> action(new tClientAction);
    EXPECT_EQ(action->_CastToImpl(), nullptr);
    xrchandle<KCStream> stream(new tMemStream);
    EXPECT_EQ(stream->_CastToImpl(), nullptr);
    xrchandle<KCCommon> kernel(new tKernelCallback);
    ASSERT_NE(kernel->_CastToImpl(), nullptr);
    EXPECT_FALSE(kernel->_CastToImpl()->IsAWrapper());
}

// The reference count belongs to one object and is no part of its value. If a copy took it over,
// the copy's count would no longer tell how many handles hold it.
TEST(KernelObjects, CopiesStartUnattached) {
    unsigned char bytes[4] = {1, 2, 3, 4};
    xrchandle<KByteBuffer> a(new KByteBuffer(bytes, 4, 2));
    xrchandle<KByteBuffer> b(new KByteBuffer(*a));
    EXPECT_EQ(countOf(a.get()), 1);
    EXPECT_EQ(countOf(b.get()), 1);
    EXPECT_EQ(b->GetBuffer(), bytes); // a copy views the same memory
    EXPECT_EQ(b->GetCount(), 2);
    *b = *a;
    EXPECT_EQ(countOf(b.get()), 1);
}

TEST(ByteBuffer, SetGrowsTheCountAndIndexesOutsideTheViewThrow) {
    unsigned char bytes[4] = {};
    xrchandle<KByteBuffer> b = kkBaseCommonFuncs::CreateByteBuffer(bytes, 4, 0);
    // Only the low byte is stored: 0x1FF becomes 0xFF, which is 255. Writing at index 2 raises the
    // count from 0 to 3, so the bytes 0 and 1, which were not set, become readable too.
    b->Set(2, 0x1FF);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(b->GetCount(), 3);
    EXPECT_EQ(b->Get(2), 255);
    EXPECT_EQ(b->Get(0), 0);
    b->Set(0, -1);
    EXPECT_EQ(b->GetCount(), 3); // a set below the count leaves it
    EXPECT_EQ(b->Get(0), 255);

    struct Bad {
        const char* label;
        void (*op)(KByteBuffer*);
    };
    // The count is 3 and the capacity 4 by now, and the two limits differ: Get stops at the count,
    // so Get(3) is refused although the memory has a fourth byte, while Set stops at the capacity,
    // so 4 is its first refused index.
    const Bad bad[] = {
        {"Get at the count", [](KByteBuffer* x) { x->Get(3); }},
        {"Get below 0", [](KByteBuffer* x) { x->Get(-1); }},
        {"Set at the capacity", [](KByteBuffer* x) { x->Set(4, 1); }},
        {"Set below 0", [](KByteBuffer* x) { x->Set(-1, 1); }},
    };
    for (const Bad& r : bad) {
        SCOPED_TRACE(r.label);
        auto x = Raised<KXInvalidArg>([&] { r.op(b.get()); });
        ASSERT_FALSE(x.isNull());
        EXPECT_EQ(x->GetArgIndex(), 1);
        EXPECT_EQ(x->GetErrorCode(), 17);
        // A refused call must not grow the count, or the later rows would test against another
        // limit.
        EXPECT_EQ(b->GetCount(), 3);
    }
}

TEST(ByteBuffer, ACountPastTheCapacityNeverReadsOutsideTheMemory) {
    unsigned char bytes[4] = {9, 8, 7, 6};
    KByteBuffer view(bytes, 4, 4);
    view.SetCount(100);
    EXPECT_EQ(view.GetCount(), 100); // stored unchecked
    // The stored count is cut to the range from 0 to the capacity whenever bytes are read: 100
    // gives 4 here, and -5 gives 0 below.
    EXPECT_EQ(view.ReadableCount(), 4);
    EXPECT_EQ(view.Get(3), 6);
    EXPECT_FALSE(Raised<KXInvalidArg>([&] { view.Get(4); }).isNull());
    view.SetCount(-5);
    EXPECT_EQ(view.ReadableCount(), 0);

    // With no memory behind the view, the capacity of 16 and the count of 16 do not matter:
    // nothing can be read or written.
    KByteBuffer none(nullptr, 16, 16);
    EXPECT_EQ(none.ReadableCount(), 0);
    EXPECT_EQ(none.WritableCount(), 0);
    EXPECT_FALSE(Raised<KXInvalidArg>([&] { none.Set(0, 1); }).isNull());
}

xrchandle<xintsequence> ints(std::vector<int> values) {
    xrchandle<xintsequence> s(xintsequence::create());
    for (int v : values)
        s->append(v);
    return s;
}

TEST(ByteBuffer, SetBytesAndGetBytes) {
    // The bytes start as 5 so that an untouched one can be told from a written one.
    unsigned char bytes[4] = {5, 5, 5, 5};
    xrchandle<KByteBuffer> b = kkBaseCommonFuncs::CreateByteBuffer(bytes, 4, 0);
    EXPECT_TRUE(b->GetBytes().isNull()); // count 0: no sequence at all

    // Too many values, or none at all: refused, nothing changes.
    auto tooMany = Raised<KXInvalidArg>([&] { b->SetBytes(ints({1, 2, 3, 4, 5})); });
    ASSERT_FALSE(tooMany.isNull());
    EXPECT_EQ(tooMany->GetArgIndex(), 1);
    EXPECT_EQ(tooMany->GetErrorCode(), 17);
    // A null sequence is told apart from one that is too long by the error code: 0 here, 17 above.
    auto none = Raised<KXInvalidArg>([&] { b->SetBytes(nullptr); });
    ASSERT_FALSE(none.isNull());
    EXPECT_EQ(none->GetErrorCode(), 0);
    EXPECT_EQ(b->GetCount(), 0);
    EXPECT_EQ(bytes[0], 5);

    // Each value is cut to its low byte, 256 to 0 and -1 to 255. The count becomes the number of
    // values, 3, and the fourth byte keeps its 5.
    b->SetBytes(ints({256, 1, -1}));
    EXPECT_EQ(b->GetCount(), 3);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 5);

    xrchandle<xintsequence> got = b->GetBytes();
    ASSERT_FALSE(got.isNull());
    ASSERT_EQ(got->size(), 3);
    EXPECT_EQ(got->get(0), 0);
    EXPECT_EQ(got->get(1), 1);
    EXPECT_EQ(got->get(2), 255);
    // A count past the capacity gives only the viewed bytes.
    b->SetCount(9);
    EXPECT_EQ(b->GetBytes()->size(), 4);
}

} // namespace
