// The uniform file layer's flush, which the toolkit's exit path runs from load on.
#include "toolkit/btkLayerHooks.h"
#include "vbase/unifiles/uni.h"

#include <gtest/gtest.h>

TEST(UniFlush, RegisteredOnTheExitPathAtLoad) {
    btkExitFlushHook registered = btk_set_exit_flush_hook(nullptr);
    btk_set_exit_flush_hook(registered);
    EXPECT_NE(registered, nullptr);
    EXPECT_EQ(uni_flush(1), 0);
}
