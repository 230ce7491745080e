/// \file
/// Time values for timeouts and durations (btkTimeVal), calendar time (btkTime), calendar records
/// (date_rec), the random-word source and the build date code.
///
/// btkTimeVal keeps the {seconds, microseconds} shape of a socket timeout with 0x7fffffff seconds
/// meaning "no limit"; waits turn it into a 64-bit monotonic deadline (btkTimeVal::DeadlineNs), so no
/// finite timeout overflows. btkTime is one calendar instant with field access in local time or UTC.
#pragma once

#include "vbase/export.h"

#include <cstdint>
#include <ctime>
#include <string>

/// A signed {seconds, microseconds} pair; 0x7fffffff seconds is infinite.
class VB_API btkTimeVal {
public:
    static constexpr int32_t kInfinite = 0x7fffffff;

    int32_t seconds = 0;
    int32_t microseconds = 0;

    btkTimeVal() = default;
    btkTimeVal(int32_t s, int32_t us) : seconds(s), microseconds(us) {}

    bool IsInfinite() const { return seconds == kInfinite; }

    /// The current wall-clock time, to the millisecond.
    void Now();
    /// Seconds truncated toward zero, the rest as microseconds truncated toward zero.
    void SetSeconds(double s);
    /// seconds * 1000 + microseconds / 1000.
    int32_t GetMilliseconds() const;
    /// One pass: carries at most one second and makes both parts agree in sign.
    void Normalize();
    /// Sleeps seconds * 1000 + microseconds / 1000 milliseconds (nothing when that is not positive).
    void Sleep() const;

    friend VB_API btkTimeVal operator+(const btkTimeVal& a, const btkTimeVal& b);
    friend VB_API btkTimeVal operator-(const btkTimeVal& a, const btkTimeVal& b);
    friend VB_API btkTimeVal operator/(const btkTimeVal& a, int n);
    friend VB_API bool operator>(const btkTimeVal& a, const btkTimeVal& b);
    /// a / b in microseconds; 0x7fffffff for an infinite a, 0 for an infinite b.
    static int32_t Ratio(const btkTimeVal& a, const btkTimeVal& b);
    static bool IsEqualSeconds(const btkTimeVal& a, int32_t s);
    static bool IsLaterThanSeconds(const btkTimeVal& a, int32_t s);

    /// The monotonic-clock deadline this timeout gives from now, in nanoseconds; INT64_MAX when
    /// infinite. Saturates instead of overflowing.
    int64_t DeadlineNs() const;
    /// The same from a given monotonic now.
    int64_t DeadlineNsFrom(int64_t nowNs) const;
};

class btkString;

/// A calendar time: seconds since 1970-01-01 00:00:00 UTC, 64-bit in memory.
class VB_API btkTime {
public:
    /// The current time.
    btkTime();
    explicit btkTime(int64_t t) : t_(t) {}

    /// Sets the time from calendar fields (month 1-12). Years below 70 are 20xx, below 100 19xx;
    /// dst -2 means the fields are UTC, -1 lets the time zone decide. False (and time -1) when the
    /// fields give no representable time.
    bool Set(int year, int month, int day, int hour, int minute, int second, int dst);
    int64_t GetTime() const { return t_; }
    btkTime(const btkTime&) = default;
    btkTime& operator=(const btkTime&) = default;

    int GetYear(bool utc) const;
    int GetMonth(bool utc) const; ///< 1-12
    int GetDay(bool utc) const;
    int GetHour(bool utc) const;
    int GetMinute(bool utc) const;
    int GetSecond(bool utc) const;

    /// The time formatted with strftime (null: the default "%a %b %d %H:%M:%S %y"); empty for an
    /// empty format, a failed time or a result of 1024 characters or more.
    btkString Format(const char* format, bool utc) const;
    /// The same as a standard string.
    std::string FormatText(const char* format, bool utc) const;

private:
    bool fields(bool utc, struct tm& out) const;
    int64_t t_;
};

/// Calendar fields of one instant.
struct date_rec {
    int32_t second;
    int32_t minute;
    int32_t hour;
    int32_t day;   ///< day of month
    int32_t month; ///< 0-11
    int32_t year;  ///< years since 1900
    int32_t local; ///< 1 local time, 0 UTC
};

VB_BEGIN_C
/// The current local time into the record (a static one for null); null when the clock reads <= 0.
VB_API date_rec* date_now(date_rec* record);
/// The UTC fields of t into the record (nothing for null or a time with no calendar fields).
VB_API void date_from_time(date_rec* record, time_t t);
/// A random 32-bit word with bits 15 and 31 clear.
VB_API uint32_t random_word(void);
/// The library's build date code, normalised to "YYYYWWD", or "INVALID".
VB_API const char* build_date_code(void);
VB_END_C

/// Normalises a build date code text as build_date_code does, in place; "INVALID" when malformed.
/// The buffer must hold at least 8 bytes.
VB_API const char* btkNormalizeBuildCode(char* code);
