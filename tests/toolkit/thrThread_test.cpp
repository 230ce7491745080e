// Thread objects and thread-local values with the threading switch off.
#include "toolkit/thrThread_internal.h"
#include "vbase/toolkit/thrThread.h"
#include "vbase/toolkit/thrlib.h"

#include "support/support.h"

#include <gtest/gtest.h>

TEST(ThreadsSwitchOff, StartIsFatal) {
    // The block runs in a child process, so the fatal exit ends only that child and the thread
    // object needs no delete.
    EXPECT_EXIT(
        {
            thrCThread* t = thrCThread_New();
            thrThread_Start(t, 0);
        },
        ::testing::ExitedWithCode(1),
        "FATAL MULTI-THREADING ERROR DETECTED!\nDESCRIPTION: Threading must be enabled before using "
        "threads\nAPPLICATION TERMINATED...\n");
}

TEST(ThreadsSwitchOff, WaitReturnsAndDataWordKept) {
    thrCThread* t = thrCThread_New();
    thrThread_Wait(t);
    thrThread_SetData(t, 0x1234);
    EXPECT_EQ(thrThread_GetData(t), 0x1234u);
    // Setting a function returns the one it replaces: none at first, then a non-null one when the
    // second call clears it.
    EXPECT_EQ(thrCThread_SetFunction(t, [](thrThreadBase*) { return 0; }), nullptr);
    EXPECT_NE(thrCThread_SetFunction(t, nullptr), nullptr);
    thrBaseObject_Delete(t);
}

TEST(ThreadsSwitchOff, ProcessorCountRule) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 1}, {"0", 1}, {"-2", 1}, {"1234", 1}, {"8", 8}, {"16", 16}, {"abc", 1}};
    for (const Case& c : cases) {
        // The guard lives for one pass of the loop, so the count must be read afresh on each call;
        // a result kept from the first case would fail at "8". A value that is too large, such as
        // 1234, gives 1 and is not cut down to a maximum.
        vbtest::EnvGuard env("NUMBER_OF_PROCESSORS", c.value);
        EXPECT_EQ(thrThread_GetProcessorCount(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

TEST(ThreadsSwitchOff, PrioritiesMapAndUnknownIsFatal) {
    // Nice values run against priority: the larger the nice value, the less urgent the thread.
    // Priority 1 thus ranks below 2, and 5 above 4, while 0 shares the value of 3.
    EXPECT_EQ(thrPriorityNice(0), thrPriorityNice(3));
    EXPECT_GT(thrPriorityNice(1), thrPriorityNice(2));
    EXPECT_LT(thrPriorityNice(5), thrPriorityNice(4));
    EXPECT_EXIT(thrPriorityNice(6), ::testing::ExitedWithCode(1), "");
}

TEST(ThreadLocalValues, SingleThreadGetSetAndZeroFill) {
    thrLocalObject* a = thrLocalObject_New();
    thrLocalObject* b = thrLocalObject_New();
    EXPECT_EQ(thrLocalObject_Get(a), 0u);
    // The write goes to the higher index first, so the storage grows past the slot of `a` before
    // `a` has a value.
    thrLocalObject_Set(b, 77);
    EXPECT_EQ(thrLocalObject_Get(a), 0u) << "the array is zero-filled below a higher index";
    EXPECT_EQ(thrLocalObject_Get(b), 77u);
    thrLocalObject_Set(a, 5);
    EXPECT_EQ(thrLocalObject_Get(a), 5u);
    thrBaseObject_Delete(b);
    thrBaseObject_Delete(a);
}

TEST(ThreadLocalValues, IndexReuse) {
    thrLocalObject* o[4];
    for (int i = 0; i < 4; ++i)
        o[i] = thrLocalObject_New();
    uint32_t base = o[0]->Index();
    // A free index left below the top by an earlier test in this process would be taken first and
    // break this run of consecutive numbers.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(o[i]->Index(), base + static_cast<uint32_t>(i));

    thrLocalObject_Set(o[2], 99);
    // Freeing the two highest indices gives both back: the next object takes index base + 2.
    thrBaseObject_Delete(o[2]);
    // Index base + 3 was still in use when base + 2 was freed, so this delete has to bring the top
    // down past both.
    thrBaseObject_Delete(o[3]);
    thrLocalObject* again = thrLocalObject_New();
    EXPECT_EQ(again->Index(), base + 2);
    EXPECT_EQ(thrLocalObject_Get(again), 0u) << "a reused index must not show the old object's value";

    // A freed index below the top goes to the free list and is taken next.
    thrBaseObject_Delete(o[1]);
    thrLocalObject* reused = thrLocalObject_New();
    EXPECT_EQ(reused->Index(), base + 1);

    thrBaseObject_Delete(reused);
    thrBaseObject_Delete(again);
    thrBaseObject_Delete(o[0]);
}
