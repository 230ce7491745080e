// Thread objects on pooled workers, with threading turned on through the host-support library.
#include "toolkit/thrThread_internal.h"
#include "vbase/host/threading.h"
#include "vbase/toolkit/thrThread.h"
#include "vbase/toolkit/thrlib.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

uint32_t selfId() {
    return static_cast<uint32_t>(::syscall(SYS_gettid));
}

// Records the id of the worker thread that ran it.
class IdThread : public thrThreadBase {
public:
    IdThread() : thrThreadBase(false) {}
    void Run() override { ran = selfId(); }
    std::atomic<uint32_t> ran{0};
};

void waitUntilParked(int n) {
    for (int i = 0; i < 2000 && thrWorkerParkedCount() < n; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Each test starts with an empty pool and the usual idle time, whatever ran before it.
class ThreadPool : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(vbase40_enable_threading(), 1); }
    void SetUp() override {
        thrWorkerEndParkedForTesting();
        thrWorkerSetIdleTimeoutForTesting(kIdleTimeoutMs);
    }
    void TearDown() override { thrWorkerSetIdleTimeoutForTesting(kIdleTimeoutMs); }
    static constexpr uint32_t kIdleTimeoutMs = 60000;
};

TEST_F(ThreadPool, RunsOnWorkerAndSignalsCompletion) {
    IdThread t;
    ASSERT_TRUE(t.Start(0, 0));
    t.Wait();
    EXPECT_NE(t.ran.load(), 0u);
    EXPECT_NE(t.ran.load(), selfId());
    EXPECT_EQ(t.State(), thrThreadBase::kFinished);
}

// Blocks on its gate, then records the worker that ran it.
class GatedThread : public IdThread {
public:
    void Run() override {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        IdThread::Run();
    }
    std::atomic<bool> open{false};
};

TEST_F(ThreadPool, SecondStartReusesLongestParkedWorker) {
    GatedThread a, b;
    ASSERT_TRUE(a.Start(0, 0));
    ASSERT_TRUE(b.Start(0, 0));
    a.open = true;
    a.Wait();
    waitUntilParked(1);
    b.open = true;
    b.Wait();
    waitUntilParked(2);
    ASSERT_EQ(thrWorkerParkedCount(), 2);
    EXPECT_NE(a.ran.load(), b.ran.load());

    IdThread c;
    ASSERT_TRUE(c.Start(0, 0));
    c.Wait();
    EXPECT_EQ(c.ran.load(), a.ran.load()) << "the worker parked first is taken first";
    waitUntilParked(2);
    IdThread d;
    ASSERT_TRUE(d.Start(0, 0));
    d.Wait();
    EXPECT_EQ(d.ran.load(), b.ran.load());
}

TEST_F(ThreadPool, ParkLimitAndIdleEnd) {
    thrWorkerSetIdleTimeoutForTesting(50);
    // Twenty thread objects at once need twenty workers; afterwards at most 15 park, and those
    // beyond the third end after the (shortened) idle time.
    std::atomic<int> gate{0};
    class Blocking : public thrThreadBase {
    public:
        explicit Blocking(std::atomic<int>& g) : thrThreadBase(false), g_(g) {}
        void Run() override {
            while (g_.load() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::atomic<int>& g_;
    };
    std::vector<std::unique_ptr<Blocking>> blocking;
    for (int i = 0; i < 20; ++i) {
        blocking.push_back(std::make_unique<Blocking>(gate));
        ASSERT_TRUE(blocking.back()->Start(0, 0));
    }
    gate = 1;
    for (auto& b : blocking)
        b->Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_LE(thrWorkerParkedCount(), 15);
    for (int i = 0; i < 400 && thrWorkerParkedCount() > 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(thrWorkerParkedCount(), 3);
}

TEST_F(ThreadPool, ModeOneSetsEventAtOnceAndIsNotSignalledOrDeleted) {
    std::atomic<bool> release{false};
    class Held : public thrThreadBase {
    public:
        explicit Held(std::atomic<bool>& r) : thrThreadBase(false), r_(r) {}
        void Run() override {
            while (!r_.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            done = true;
        }
        std::atomic<bool>& r_;
        std::atomic<bool> done{false};
    } t(release);
    ASSERT_TRUE(t.Start(1, 0));
    t.Wait(); // returns although the run is still going
    EXPECT_FALSE(t.done.load());
    release = true;
    while (t.State() != thrThreadBase::kFinished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(t.done.load());
}

TEST_F(ThreadPool, FinishingThreadFreesValuesAndUnlocksHeldMutexes) {
    thrLocalObject* local = thrLocalObject_New();
    thrMutex* m = thrMutex_New();
    class Holder : public thrThreadBase {
    public:
        Holder(thrLocalObject* l, thrMutex* m) : thrThreadBase(false), l_(l), m_(m) {}
        void Run() override {
            thrLocalObject_Set(l_, 42);
            seen = thrLocalObject_Get(l_);
            thrMutex_Lock(m_); // never unlocked by the run itself
        }
        thrLocalObject* l_;
        thrMutex* m_;
        uintptr_t seen = 0;
    } t(local, m);
    ASSERT_TRUE(t.Start(0, 0));
    t.Wait();
    EXPECT_EQ(t.seen, 42u);
    EXPECT_EQ(m->Owner(), 0u) << "the ending thread's mutex was not released";
    thrMutex_Lock(m);
    thrMutex_Unlock(m);
    EXPECT_EQ(thrLocalObject_Get(local), 0u) << "values are per thread";
    thrBaseObject_Delete(m);
    thrBaseObject_Delete(local);
}

TEST_F(ThreadPool, ExceptionWithDefaultHookIsFatal) {
    // A forked child inherits the pool's lists and locks as they were at the fork, but none of the
    // threads behind them: it would wait for ever on a parked worker it does not have, or on a lock
    // that a worker held. The child runs this test in a fresh process instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            class Throwing : public thrThreadBase {
            public:
                Throwing() : thrThreadBase(false) {}
                void Run() override { throw std::runtime_error("x"); }
            } t;
            t.Start(0, 0);
            t.Wait();
        },
        ::testing::ExitedWithCode(1), "DESCRIPTION: <NOT AVAILABLE>\n");
}

TEST_F(ThreadPool, ExceptionWithOwnHookFailsTheThread) {
    class Throwing : public thrThreadBase {
    public:
        Throwing() : thrThreadBase(false) {
            errorHook_ = [](thrThreadBase*, const char*) {};
        }
        void Run() override { throw 7; }
    } t;
    ASSERT_TRUE(t.Start(0, 0));
    t.Wait();
    EXPECT_EQ(t.State(), thrThreadBase::kFailed);
}

TEST_F(ThreadPool, MTSectionCoversRunningThreads) {
    std::atomic<bool> release{false};
    std::atomic<int> inSection{-1};
    class Probe : public thrThreadBase {
    public:
        Probe(std::atomic<bool>& r, std::atomic<int>& s) : thrThreadBase(false), r_(r), s_(s) {}
        void Run() override {
            s_ = thrThread_IsInMTSection();
            while (!r_.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::atomic<bool>& r_;
        std::atomic<int>& s_;
    } t(release, inSection);
    ASSERT_TRUE(t.Start(0, 0));
    while (inSection.load() < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(inSection.load(), 1);
    release = true;
    t.Wait();
    for (int i = 0; i < 1000 && thrThread_IsInMTSection(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(thrThread_IsInMTSection(), 0);
}

} // namespace
