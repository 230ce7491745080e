// The memory manager with threading turned on: while a second thread runs, a block freed by a thread
// other than its set's owner is queued for the owner and freed by it; shared sets and pools lock.
#include "vbase/host/threading.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/thrlib.h"

#include "toolkit/memmgr_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

uint64_t blocksOf(memmgr_poolset* set) {
    uint64_t blocks = 0;
    memmgr_get_statistics(set, nullptr, nullptr, &blocks);
    return blocks;
}

void waitFor(const std::atomic<int>& stage, int value) {
    while (stage.load() != value)
        std::this_thread::yield();
}

class MemmgrThreads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(vbase40_enable_threading(), 1);
        memmgr_init();
    }
    // A started thread counts in the multi-thread section: the manager's locks are on meanwhile.
    void SetUp() override { thrThread_EnterMTSection(); }
    void TearDown() override { thrThread_LeaveMTSection(); }
};

TEST_F(MemmgrThreads, ForeignFreeIsQueuedAndTheOwnerFreesIt) {
    memmgr_poolset* set = nullptr;
    void* block = nullptr;
    void* slot = nullptr;
    std::atomic<int> stage{0};
    std::thread owner([&] {
        set = memmgr_register_thread();
        memmgr::AddSizeClass(set, 16);
        block = memmgr_getmem_set(set, 64);
        slot = memmgr_getmem_set(set, 16);
        void* own = memmgr_getmem_set(set, 200);
        stage = 1;
        waitFor(stage, 2);
        memmgr_freemem(own); // the owner's own free drains its queue
        stage = 3;
    });
    waitFor(stage, 1);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(memmgr_getset(block), set);
    EXPECT_EQ(memmgr_getset(slot), set);
    const uint64_t blocks = blocksOf(set);
    memmgr_freemem(block);
    memmgr_freemem(slot);
    EXPECT_EQ(memmgr::DeferredCount(set), 2) << "both wait for the owner";
    EXPECT_EQ(blocksOf(set), blocks);
    EXPECT_EQ(memmgr_getsize(block), 64u) << "a queued block is still intact";
    memmgr_pool* pool = set->classes[2];
    EXPECT_EQ(pool->first->used, 1u);

    stage = 2;
    waitFor(stage, 3);
    owner.join();
    EXPECT_EQ(memmgr::DeferredCount(set), 0);
    EXPECT_EQ(blocksOf(set), blocks - 2);
    EXPECT_EQ(pool->first->used, 0u);
}

TEST_F(MemmgrThreads, LeavingTheSectionDrainsEveryQueue) {
    memmgr_poolset* set = nullptr;
    std::vector<void*> blocks;
    std::thread owner([&] {
        set = memmgr_register_thread();
        for (int i = 0; i < 150; ++i) // more than two queue chunks of 64
            blocks.push_back(memmgr_getmem_set(set, 8 + i));
    });
    owner.join();
    const uint64_t before = blocksOf(set);
    for (void* p : blocks)
        memmgr_freemem(p);
    EXPECT_EQ(memmgr::DeferredCount(set), 150);
    EXPECT_EQ(blocksOf(set), before);

    thrThread_LeaveMTSection(); // locks off: the queues are drained
    EXPECT_EQ(memmgr::DeferredCount(set), 0);
    EXPECT_EQ(blocksOf(set), before - 150);
    thrThread_EnterMTSection();
}

TEST_F(MemmgrThreads, SharedSetAndPoolUnderContention) {
    memmgr_poolset* set0 = memmgr::SetAt(0);
    EXPECT_EQ(memmgr::CurrentSet(), set0) << "set 0 is current while locks are on";
    static memmgr_pool* pool = pool_create(24, 0, 0); // pools live on: kept reachable for the leak check
    const uint64_t before = blocksOf(set0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([t] {
            std::vector<void*> mine;
            for (int i = 0; i < 3000; ++i) {
                mine.push_back(i % 2 ? pool_getmem(pool) : memmgr_getmem(16 + (i + t) % 300));
                if (mine.size() > 40) {
                    memmgr_freemem(mine.front());
                    mine.erase(mine.begin());
                }
            }
            for (void* p : mine)
                memmgr_freemem(p);
        });
    }
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(blocksOf(set0), before + (pool->spare ? 1 : 0)) << "only the spare page may remain";
    memmgr::CheckPool(pool);
    EXPECT_EQ(pool->pageCount, 1u);
}

} // namespace
