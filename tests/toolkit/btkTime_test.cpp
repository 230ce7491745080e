// Time values, calendar time, calendar records and the build date code.
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/btkTime.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>

namespace {

// Sets TZ for one test and restores it afterwards.
class ZoneGuard {
public:
    // The member is constructed before the body runs, so tzset() here already reads the new TZ
    // value.
    explicit ZoneGuard(const char* tz) : env_("TZ", tz) { tzset(); }
    ~ZoneGuard() { tzset(); }

private:
    vbtest::EnvGuard env_;
};

TEST(btkTimeVal, NormalizeTable) {
    struct Case {
        int32_t s, us, es, eus;
    } cases[] = {
        {5, 1000000, 6, 0},      {0, -1000000, -1, 0}, {-1, 500000, 0, -500000},   {1, -1, 0, 999999},
        {0, 1999999, 1, 999999}, {3, 250, 3, 250},     {-2, -999999, -2, -999999},
    };
    // Normalize() carries whole seconds out of the microseconds and leaves both parts with the
    // same sign: {-1, 500000} is -500000 microseconds in total, so it becomes {0, -500000}, while
    // {1, -1} becomes {0, 999999}.
    for (const Case& c : cases) {
        btkTimeVal v(c.s, c.us);
        v.Normalize();
        EXPECT_EQ(v.seconds, c.es) << c.s << "," << c.us;
        EXPECT_EQ(v.microseconds, c.eus) << c.s << "," << c.us;
    }
}

TEST(btkTimeVal, Arithmetic) {
    btkTimeVal inf(btkTimeVal::kInfinite, 0);
    // The microseconds add up to 1200000, so one second is carried: 1 + 0 + 1 seconds and 200000
    // microseconds.
    btkTimeVal sum = btkTimeVal(1, 600000) + btkTimeVal(0, 600000);
    EXPECT_EQ(sum.seconds, 2);
    EXPECT_EQ(sum.microseconds, 200000);
    // Infinity absorbs a finite operand on either side of an addition or subtraction, so a wait
    // without end stays without end.
    EXPECT_TRUE((btkTimeVal(4, 0) + inf).IsInfinite());
    EXPECT_TRUE((inf - btkTimeVal(4, 0)).IsInfinite());
    // The raw difference is {1, -250000}; borrowing the second turns it into {0, 750000}.
    btkTimeVal diff = btkTimeVal(1, 0) - btkTimeVal(0, 250000);
    EXPECT_EQ(diff.seconds, 0);
    EXPECT_EQ(diff.microseconds, 750000);

    // A ratio is a whole number of times: 3000000 / 500000 = 6. An infinite numerator gives
    // kInfinite, an infinite denominator gives 0.
    EXPECT_EQ(btkTimeVal::Ratio(btkTimeVal(3, 0), btkTimeVal(0, 500000)), 6);
    EXPECT_EQ(btkTimeVal::Ratio(inf, btkTimeVal(1, 0)), btkTimeVal::kInfinite);
    EXPECT_EQ(btkTimeVal::Ratio(btkTimeVal(1, 0), inf), 0);
    // Beyond 2147 seconds the microsecond totals no longer wrap.
    EXPECT_EQ(btkTimeVal::Ratio(btkTimeVal(100000, 0), btkTimeVal(1, 0)), 100000);

    btkTimeVal q = btkTimeVal(1, 0) / 4;
    EXPECT_EQ(q.seconds, 0);
    EXPECT_EQ(q.microseconds, 250000);
    EXPECT_TRUE((inf / 4).IsInfinite());
    // A divisor of kInfinite is a special case that gives exactly zero.
    btkTimeVal zero = btkTimeVal(5, 0) / btkTimeVal::kInfinite;
    EXPECT_EQ(zero.seconds, 0);
    EXPECT_EQ(zero.microseconds, 0);

    // Seconds decide first and microseconds settle a tie, so {1, 999999} is still less than {2,
    // 0}.
    EXPECT_TRUE(btkTimeVal(2, 1) > btkTimeVal(2, 0));
    EXPECT_FALSE(btkTimeVal(1, 999999) > btkTimeVal(2, 0));
    // Equality with a whole second needs zero microseconds; a single one makes the value later
    // instead.
    EXPECT_TRUE(btkTimeVal::IsEqualSeconds(btkTimeVal(3, 0), 3));
    EXPECT_FALSE(btkTimeVal::IsEqualSeconds(btkTimeVal(3, 1), 3));
    EXPECT_TRUE(btkTimeVal::IsLaterThanSeconds(btkTimeVal(3, 1), 3));
    EXPECT_FALSE(btkTimeVal::IsLaterThanSeconds(btkTimeVal(3, 0), 3));

    btkTimeVal s;
    s.SetSeconds(2.75);
    EXPECT_EQ(s.seconds, 2);
    EXPECT_EQ(s.microseconds, 750000);
    EXPECT_EQ(s.GetMilliseconds(), 2750);
    // The split truncates toward zero, so -1.5 gives {-1, -500000}, keeping the shared sign that
    // Normalize() also produces, and not {-2, 500000}.
    s.SetSeconds(-1.5);
    EXPECT_EQ(s.seconds, -1);
    EXPECT_EQ(s.microseconds, -500000);
}

TEST(btkTimeVal, DeadlinesDoNotOverflow) {
    const int64_t late = INT64_MAX - 1000; // a monotonic clock far in the future
    EXPECT_EQ(btkTimeVal(btkTimeVal::kInfinite, 0).DeadlineNsFrom(0), INT64_MAX);
    // The longest finite interval still saturates here, because only 1000 ns remain before
    // INT64_MAX; a plain addition would wrap to a negative deadline.
    EXPECT_EQ(btkTimeVal(btkTimeVal::kInfinite - 1, 999999).DeadlineNsFrom(late), INT64_MAX);
    // From zero the same number of seconds fits in 64 bits and must come out exact, which
    // separates it from the infinite case.
    EXPECT_EQ(btkTimeVal(btkTimeVal::kInfinite - 1, 0).DeadlineNsFrom(0),
              int64_t(btkTimeVal::kInfinite - 1) * 1000000000LL);
    // 500 microseconds are 500000 ns, so the deadline is 1000500010.
    EXPECT_EQ(btkTimeVal(1, 500).DeadlineNsFrom(10), 10 + 1000000000LL + 500000LL);
    // A wall clock past 2038 changes nothing: deadlines use the monotonic clock.
    EXPECT_GT(btkTimeVal(1, 0).DeadlineNs(), btkTimeVal(0, 0).DeadlineNs() - 1);
}

TEST(btkTime, SetYearRulesAndRange) {
    ZoneGuard tz("UTC");
    struct Case {
        int year;
        bool ok;
        int expectYear;
    } cases[] = {{69, true, 2069},  {70, true, 1970},   {99, true, 1999}, {100, false, -1},
                 {1969, false, -1}, {2040, true, 2040}, {3001, false, -1}};
    // Two-digit years pivot at 70: 69 means 2069, while 70 and 99 mean 1970 and 1999. From three
    // digits on the year is taken literally, so 100 and 1969 fall before the accepted range and
    // 3001 after it.
    for (const Case& c : cases) {
        btkTime t;
        EXPECT_EQ(t.Set(c.year, 6, 15, 12, 0, 0, -1), c.ok) << c.year;
        EXPECT_EQ(t.GetYear(true), c.expectYear) << c.year;
        // A refused Set() leaves the time at -1, and the getters and the formatter must report
        // that as -1 and an empty text.
        if (!c.ok) {
            EXPECT_EQ(t.GetTime(), -1);
            EXPECT_EQ(t.FormatText(nullptr, true), "");
        }
    }
}

TEST(btkTime, UtcFieldsAndLocalFieldsDiffer) {
    ZoneGuard tz("Asia/Tokyo"); // east of UTC
    btkTime t;
    ASSERT_TRUE(t.Set(2021, 12, 31, 20, 0, 0, -2)); // 20:00 UTC is already 05:00 next day in Tokyo
    EXPECT_EQ(t.GetYear(true), 2021);
    // Tokyo is nine hours ahead, so 20:00 on the last day of the year becomes 05:00 on January 1.
    // The moment is chosen so that year, month, day and hour all change between the two readings.
    EXPECT_EQ(t.GetYear(false), 2022);
    EXPECT_EQ(t.GetMonth(false), 1);
    EXPECT_EQ(t.GetDay(false), 1);
    EXPECT_EQ(t.GetHour(true), 20);
    EXPECT_EQ(t.GetHour(false), 5);
    EXPECT_EQ(t.GetMinute(true), 0);
    EXPECT_EQ(t.GetSecond(true), 0);
}

TEST(btkTime, DefaultFormatAgreesWithStrftime) {
    for (const char* zone : {"UTC", "America/New_York"}) {
        ZoneGuard tz(zone);
        btkTime t;
        // With -1 the fields are read as local time, so formatting in local time gives back the
        // same midnight in both zones.
        ASSERT_TRUE(t.Set(1970, 1, 2, 0, 0, 0, -1));
        EXPECT_EQ(t.FormatText(nullptr, false), "Fri Jan 02 00:00:00 70") << zone;
        EXPECT_STREQ(static_cast<const char*>(t.Format(nullptr, false)), "Fri Jan 02 00:00:00 70") << zone;

        // The last value exceeds 2147483647, so a time cut down to 32 signed bits would show up
        // here.
        for (int64_t when : {int64_t(86400), int64_t(1700000000), int64_t(2500000000LL)}) {
            btkTime w(when);
            for (bool utc : {true, false}) {
                time_t tt = static_cast<time_t>(when);
                struct tm f;
                ASSERT_NE(utc ? gmtime_r(&tt, &f) : localtime_r(&tt, &f), nullptr);
                char expected[128];
                strftime(expected, sizeof expected, "%a %b %d %H:%M:%S %y", &f);
                EXPECT_EQ(w.FormatText(nullptr, utc), expected) << zone << " " << when << " " << utc;
            }
        }
    }
}

TEST(btkTime, FormatEdgeCases) {
    ZoneGuard tz("UTC");
    btkTime t(0);
    // An empty format gives an empty text; a null one selects the default format.
    EXPECT_EQ(t.FormatText("", true), "");
    EXPECT_EQ(t.FormatText("%Y-%m-%d", true), "1970-01-01");
    std::string huge(1100, 'x');
    EXPECT_EQ(t.FormatText(huge.c_str(), true), "") << "1024 characters or more give an empty text";
}

TEST(DateRecords, NowAndFromTime) {
    ZoneGuard tz("UTC");
    date_rec r{};
    ASSERT_EQ(date_now(&r), &r);
    EXPECT_EQ(r.local, 1);
    // Years count from 1900, so 126 is 2026, and the test needs a system clock set to that year or
    // later.
    EXPECT_GE(r.year, 126);
    // A null argument makes the function answer with a record of its own.
    date_rec* s = date_now(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, &r);

    // One day plus 3600 + 60 + 1 seconds: January 2, 01:01:01. Months count from 0 and days from
    // 1.
    date_from_time(&r, 86400 + 3661);
    EXPECT_EQ(r.day, 2);
    EXPECT_EQ(r.month, 0);
    EXPECT_EQ(r.year, 70);
    EXPECT_EQ(r.hour, 1);
    EXPECT_EQ(r.minute, 1);
    EXPECT_EQ(r.second, 1);
    // The zone is UTC, so the field values alone can't tell local from UTC; this flag is what
    // does.
    EXPECT_EQ(r.local, 0);
    date_from_time(nullptr, 0); // ignored
}

TEST(RandomWord, BitsFifteenAndThirtyOneClear) {
    uint32_t any = 0;
    for (int i = 0; i < 256; ++i) {
        uint32_t w = random_word();
        // The mask is bits 31 and 15, the top bit of each 16-bit half.
        EXPECT_EQ(w & 0x80008000u, 0u);
        any |= w;
    }
    EXPECT_EQ(any, 0x7FFF7FFFu) << "256 words should set every allowed bit";
}

TEST(BuildDateCode, NormalisationTable) {
    struct Case {
        const char* code;
        const char* expected;
    } cases[] = {
        {"2005320", "2005320"}, {"05321", "2005321"},  {"0560", "INVALID"},  {"9912", "1999120"},
        {"8400", "2084000"},    {"200532", "2005320"}, {"123", "INVALID"},   {"12345678", "INVALID"},
        {"1984010", "INVALID"}, {"20a532", "INVALID"}, {"-2005", "INVALID"}, {"2005540", "INVALID"},
    };
    // A short code is completed at both ends: "9912" gets the century 19 in front and a 0 behind,
    // giving "1999120", while "05321" needs just the century 20. Wrong lengths, non-digits and
    // out-of-range values give "INVALID".
    for (const Case& c : cases) {
        char buf[16];
        // The work is done on a copy, so the table's literals stay intact for the failure message;
        // 16 bytes hold the longest entry, eight characters and a terminator.
        std::strcpy(buf, c.code);
        EXPECT_STREQ(btkNormalizeBuildCode(buf), c.expected) << c.code;
    }
    const char* own = build_date_code();
    ASSERT_EQ(std::strlen(own), 7u) << own;
    // "INVALID" is itself seven characters long, so the length check above would accept it.
    EXPECT_STRNE(own, "INVALID");
}

} // namespace
