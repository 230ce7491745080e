// The signalled mark of an event and its record.
#include "vbase/cip/eventlib.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

#include <gtest/gtest.h>

namespace {

// Without a source an event reads as not signalled. With one, the answer follows the source's
// ready flag at each call, so setting it after construction counts.
TEST(Event, SignalledMarkOfItsSource) {
    eventlib::Event none;
    EXPECT_FALSE(none.getIsSignaled());
    auto* source = new btkWaitSource;
    eventlib::Event e(source);
    EXPECT_FALSE(e.getIsSignaled());
    source->ready = true;
    EXPECT_TRUE(e.getIsSignaled());
    auto* rec = dynamic_cast<xrttistruct*>(cipRttiGetFromMap("eventlib::Event"));
    ASSERT_NE(rec, nullptr);
    // The record must give the same answer as the getter.
    EXPECT_EQ(rec->findAttr("IsSignaled", false)->getValue(&e).toBool(), 1);
}

} // namespace
