// The thread library with the threading switch off, as the library always runs unless its host
// turns threading on.
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrlib.h"

#include <gtest/gtest.h>

TEST(ThreadingSwitchOff, LocksSemaphoresAndQueriesDoNothing) {
    ASSERT_EQ(thrThread_IsEnabled(), 0);
    EXPECT_EQ(thrThread_IsMainThread(), 1);

    thrMutex* m = thrMutex_New();
    ASSERT_NE(m, nullptr);
    // A non-recursive mutex locked twice by one thread: nothing happens, nothing is reported.
    thrMutex_Lock(m);
    thrMutex_Lock(m);
    EXPECT_EQ(m->Owner(), 0u);
    thrMutex_Unlock(m);
    thrMutex_Unlock(m);
    thrMutex_Unlock(m);
    thrBaseObject_Delete(m);

    thrSemaphoreNative* s = thrSemaphore_New();
    thrSemaphore_Wait(s); // returns at once
    thrSemaphore_Release(s);
    EXPECT_EQ(s->Waiters(), 0);
    thrBaseObject_Delete(s);
    thrBaseObject_Delete(nullptr);

    thrMutex_LockGlobal();
    thrMutex_UnlockGlobal();
    EXPECT_EQ(thrMTSafeStaticsSet_Contains("anything"), 0);
}

TEST(ThreadingSwitchOff, MTSectionCountMovesFlag) {
    EXPECT_EQ(thrThread_IsInMTSection(), 0);
    thrThread_EnterMTSection();
    EXPECT_EQ(thrThread_IsInMTSection(), 1);
    thrThread_IncMTSectionBase(1);
    EXPECT_EQ(thrThread_IsInMTSection(), 0);
    thrThread_DecMTSectionBase(1);
    thrThread_LeaveMTSection();
    EXPECT_EQ(thrThread_IsInMTSection(), 0);
}

using ThreadingCastDeath = ::testing::Test;

TEST(ThreadingCastDeath, WrongCastIsFatal) {
    thrMutex m(0);
    thrBaseObject& b = m;
    EXPECT_EQ(b.AsMutex(), &m);
    EXPECT_EXIT(b.AsSemaphoreNative(), ::testing::ExitedWithCode(1), "");
}
