// Thread-local slots with keys of their own.
#include "toolkit/thrTlsSlot.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(thrTlsSlot, EachThreadAndEachSlotHoldsItsOwnValue) {
    thrTlsSlot a, b;
    ASSERT_TRUE(a.IsValid());
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(a.Get(), nullptr);
    int x = 0, y = 0;
    a.Set(&x);
    b.Set(&y);
    // Starts as a non-null pointer, so the null checked below can only have come from the thread.
    void* seen = &x;
    std::thread([&] {
        seen = a.Get();
        // Were the slot shared between threads, the main thread would read &y from it afterwards.
        a.Set(&y);
    }).join();
    EXPECT_EQ(seen, nullptr) << "another thread starts without a value";
    EXPECT_EQ(a.Get(), &x) << "its value stays its own";
    EXPECT_EQ(b.Get(), &y);
}

} // namespace
