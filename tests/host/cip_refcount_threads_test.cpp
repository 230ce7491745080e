// Reference counts changed from many threads at once, with threading turned on: the count lock keeps
// every change, and the last release deletes the object exactly once.
#include "vbase/cip/cipClass.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"
#include "vbase/host/threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace hosttest {

std::atomic<int> g_deleted{0};

class tShared : public virtual xobject {
    CIP_DECLARE_CLASS(tShared);

public:
    ~tShared() override { ++g_deleted; }
};

constexpr cipStructDesc kShared = {"hosttest::Shared", true, {}, {}};

} // namespace hosttest

using hosttest::g_deleted;
using hosttest::tShared;
CIP_DEFINE_CLASS(tShared, hosttest::kShared, xobject)

namespace {

TEST(RefCountThreads, ConcurrentCopiesKeepTheCount) {
    ASSERT_EQ(vbase40_enable_threading(), 1);
    g_deleted = 0;
    {
        xrchandle<tShared> shared(new tShared);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&shared] {
                for (int i = 0; i < 20000; ++i) {
                    xrchandle<tShared> copy(shared);
                    xrchandle<tShared> again = copy;
                }
            });
        }
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(g_deleted.load(), 0);
    }
    EXPECT_EQ(g_deleted.load(), 1);
}

} // namespace
