// The thread library with threading turned on through the host-support library.
#include "vbase/host/threading.h"
#include "vbase/toolkit/thrMutex.h"
#include "vbase/toolkit/thrlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Threading is switched on once, before the first test, and the tests then check the main-thread
// query, mutex ownership, the semaphore hand-off and the fatal lock errors. A death test's child
// process runs this suite setup again, so the switch is on there too.
class ThreadingOn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(vbase40_enable_threading(), 1); }
};

TEST_F(ThreadingOn, SwitchAndMainThread) {
    EXPECT_EQ(thrThread_IsEnabled(), 1);
    EXPECT_EQ(thrThread_IsMainThread(), 1);
    int other = -1;
    std::thread([&] { other = thrThread_IsMainThread(); }).join();
    EXPECT_EQ(other, 0);
}

TEST_F(ThreadingOn, RecursiveMutexNeedsAsManyUnlocks) {
    thrMutex* m = thrMutex_NewRecursive();
    for (int i = 0; i < 3; ++i)
        thrMutex_Lock(m);
    // Depth counts re-entries beyond the first lock: three locks by one thread give 2, not 3.
    EXPECT_EQ(m->Depth(), 2u);

    std::atomic<bool> entered{false};
    std::thread other([&] {
        thrMutex_Lock(m);
        entered = true;
        thrMutex_Unlock(m);
    });
    // Two of the three locks are given back here, so the mutex stays held. The pause gives the
    // other thread time to enter wrongly; a slow machine can hide such an entry but cannot cause a
    // false failure.
    for (int i = 0; i < 2; ++i) {
        thrMutex_Unlock(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(entered.load()) << "entered after " << i + 1 << " unlocks";
    }
    thrMutex_Unlock(m);
    other.join();
    EXPECT_TRUE(entered.load());
    thrBaseObject_Delete(m);
}

TEST_F(ThreadingOn, SemaphoreReleasesAWaiter) {
    thrSemaphoreNative* s = thrSemaphore_New();
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        thrSemaphore_Wait(s);
        done = true;
    });
    // Release must meet a thread that is already waiting, otherwise the test would not show a
    // waiter being woken.
    while (s->Waiters() == 0)
        std::this_thread::yield();
    EXPECT_FALSE(done.load());
    thrSemaphore_Release(s);
    waiter.join();
    EXPECT_TRUE(done.load());
    // Deleted only after the join, as the waiter uses the semaphore until it returns.
    thrBaseObject_Delete(s);
}

const char kFatalReport[] =
    "FATAL MULTI-THREADING ERROR DETECTED!\nDESCRIPTION: Thread can't lock "
    "non-recursive mutex twice or unlock non-locked mutex\nAPPLICATION TERMINATED...\n";

// The death tests run in a fresh process (not a fork), as other tests leave threads behind that may
// hold a lock at the moment of a fork.
TEST_F(ThreadingOn, NonRecursiveRelockIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The report is matched as a regular expression against the child's error output, so its dots
    // match any character.
    EXPECT_EXIT(
        {
            thrMutex* m = thrMutex_New();
            thrMutex_Lock(m);
            thrMutex_Lock(m);
        },
        ::testing::ExitedWithCode(1), kFatalReport);
}

TEST_F(ThreadingOn, UnlockByNonOwnerIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The mutex is new and has no owner, so the first unlock already fails.
    EXPECT_EXIT(
        {
            thrMutex* m = thrMutex_New();
            thrMutex_Unlock(m);
        },
        ::testing::ExitedWithCode(1), kFatalReport);
}

} // namespace
