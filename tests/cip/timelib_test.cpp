// Calendar time: fields of the local time and whole-second truncation.
#include "vbase/cip/timelib.h"

#include "../support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

class UtcTime : public ::testing::Test {
protected:
    // tz exists before SetUp() is called, so the C library takes over its zone here; in another
    // zone the hours and days below would differ.
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }
    vbtest::EnvGuard tz{"TZ", "UTC"};
};

TEST_F(UtcTime, FieldsOfTheCalendarTime) {
    // The year is an offset from 1900 (2004 gives 104), January is month 1 and Sunday is weekday
    // 0.
    struct {
        int64_t seconds;
        int32_t year, month, day, weekday, hour, minute, second;
    } cases[] = {
        {0, 70, 1, 1, 4, 0, 0, 0},
        {1104537599, 104, 12, 31, 5, 23, 59, 59}, // 2004-12-31 23:59:59
        {4102444800, 200, 1, 1, 5, 0, 0, 0},      // 2100-01-01, past the 32-bit range
        {-86400, 69, 12, 31, 3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        timelib::Time t(c.seconds);
        EXPECT_EQ(t.getAbsTime(), static_cast<double>(c.seconds));
        EXPECT_EQ(t.getYear(), c.year);
        EXPECT_EQ(t.getMonth(), c.month);
        EXPECT_EQ(t.getDayOfMonth(), c.day);
        EXPECT_EQ(t.getDayOfWeek(), c.weekday);
        EXPECT_EQ(t.getHour(), c.hour);
        EXPECT_EQ(t.getMinute(), c.minute);
        EXPECT_EQ(t.getSecond(), c.second);
    }
    timelib::Time huge;
    // The stored seconds are capped at the 64-bit limit, whose year is too large for the 32-bit
    // field.
    huge.setAbsTime(1e300);
    EXPECT_EQ(huge.getYear(), kXintNil); // not a calendar time
}

TEST(Time, SetAbsTimeTruncatesTowardZero) {
    // Truncation goes toward zero on both sides; 5e9 + 0.7 shows that it does not pass through 32
    // bits, and NaN is stored as 0.
    const struct {
        double in, out;
    } cases[] = {{12.9, 12}, {-12.9, -12},     {0.5, 0},
                 {NAN, 0},   {5e9 + 0.7, 5e9}, {1e300, 9223372036854775807.0}};
    for (const auto& c : cases) {
        timelib::Time t;
        EXPECT_EQ(t.setAbsTime(c.in), c.out) << c.in;
        EXPECT_EQ(t.getAbsTime(), c.out);
    }
}

} // namespace
