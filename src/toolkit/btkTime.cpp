// Time values, calendar time, calendar records, the random-word source and the build date code.
#include "vbase/toolkit/btkTime.h"

#include "toolkit/btkTimeUnits.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/thrMutex.h"

#include "platform/clock.h"
#include "platform/codepage.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The year that struct tm counts its years from.
constexpr int kTmYearBase = 1900;
// The calendar range of the original runtime: 1970-01-01 00:00:00 to 3000-12-31 23:59:59 UTC.
constexpr int64_t kLastTime = 32535215999LL;

const char kDefaultFormat[] = "%a %b %d %H:%M:%S %y";
thrRecursiveMutex* g_formatMutex = nullptr;
char* g_formatCopy = nullptr;

// The default format, copied to heap storage on first use.
const char* defaultFormat() {
    thrStaticMutexLocker lock(g_formatMutex);
    if (!g_formatCopy) {
        g_formatCopy = static_cast<char*>(std::malloc(sizeof kDefaultFormat));
        if (!g_formatCopy) return kDefaultFormat;
        std::memcpy(g_formatCopy, kDefaultFormat, sizeof kDefaultFormat);
    }
    return g_formatCopy;
}

// The library's build number and date code ("<build>#<code>"), in writable storage: the code is
// normalised in place on request.
#ifndef VB_BUILD_NUMBER
#define VB_BUILD_NUMBER "40"
#endif
#ifndef VB_BUILD_DATE_CODE
#define VB_BUILD_DATE_CODE "2026506"
#endif
char g_buildIdent[32] = VB_BUILD_NUMBER "#" VB_BUILD_DATE_CODE;

date_rec g_staticDate;
int64_t g_clockOffset = 0; // seconds added to the current time; nothing sets it

} // namespace

// --- btkTimeVal -----------------------------------------------------------------------------------

void btkTimeVal::Now() {
    int64_t ms = vbp::WallClockMs();
    seconds = static_cast<int32_t>(ms / kMsPerSecond);
    microseconds = static_cast<int32_t>(ms % kMsPerSecond * kUsPerMs);
}

void btkTimeVal::SetSeconds(double s) {
    seconds = static_cast<int32_t>(s);
    microseconds = static_cast<int32_t>((s - seconds) * double(kUsPerSecond));
}

int32_t btkTimeVal::GetMilliseconds() const {
    return static_cast<int32_t>(int64_t(seconds) * kMsPerSecond + microseconds / kUsPerMs);
}

void btkTimeVal::Normalize() {
    if (microseconds <= -kUsPerSecond) {
        microseconds += kUsPerSecond;
        --seconds;
    } else if (microseconds >= kUsPerSecond) {
        microseconds -= kUsPerSecond;
        ++seconds;
    }
    if (microseconds < 0 && seconds > 0) {
        microseconds += kUsPerSecond;
        --seconds;
    } else if (microseconds > 0 && seconds < 0) {
        microseconds -= kUsPerSecond;
        ++seconds;
    }
}

btkTimeVal operator+(const btkTimeVal& a, const btkTimeVal& b) {
    if (a.IsInfinite()) return a;
    if (b.IsInfinite()) return b;
    btkTimeVal r(a.seconds + b.seconds, a.microseconds + b.microseconds);
    r.Normalize();
    return r;
}

btkTimeVal operator-(const btkTimeVal& a, const btkTimeVal& b) {
    if (a.IsInfinite()) return a;
    if (b.IsInfinite()) return b;
    btkTimeVal r(a.seconds - b.seconds, a.microseconds - b.microseconds);
    r.Normalize();
    return r;
}

// Ratio and division keep their 32-bit results, but the microsecond totals are computed in 64 bits
// so that operands beyond about 2147 seconds no longer wrap; a zero divisor gives the infinite
// answer instead of a trap.
int32_t btkTimeVal::Ratio(const btkTimeVal& a, const btkTimeVal& b) {
    if (a.IsInfinite()) return kInfinite;
    if (b.IsInfinite()) return 0;
    int64_t num = int64_t(a.seconds) * kUsPerSecond + a.microseconds;
    int64_t den = int64_t(b.seconds) * kUsPerSecond + b.microseconds;
    if (den == 0) return kInfinite;
    int64_t q = num / den;
    return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : static_cast<int32_t>(q);
}

btkTimeVal operator/(const btkTimeVal& a, int n) {
    if (a.IsInfinite()) return btkTimeVal(btkTimeVal::kInfinite, 0);
    if (n == btkTimeVal::kInfinite) return btkTimeVal(0, 0);
    if (n == 0) return btkTimeVal(btkTimeVal::kInfinite, 0);
    int64_t q = (int64_t(a.seconds) * kUsPerSecond + a.microseconds) / n;
    return btkTimeVal(static_cast<int32_t>(q / kUsPerSecond), static_cast<int32_t>(q % kUsPerSecond));
}

bool operator>(const btkTimeVal& a, const btkTimeVal& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.microseconds > b.microseconds;
}

bool btkTimeVal::IsEqualSeconds(const btkTimeVal& a, int32_t s) {
    return a.seconds == s && a.microseconds == 0;
}

bool btkTimeVal::IsLaterThanSeconds(const btkTimeVal& a, int32_t s) {
    if (a.seconds != s) return a.seconds > s;
    return a.microseconds > 0;
}

int64_t btkTimeVal::DeadlineNsFrom(int64_t nowNs) const {
    if (IsInfinite()) return INT64_MAX;
    const int64_t span = btkTimeValNs(*this);
    if (span > 0 && nowNs > INT64_MAX - span) return INT64_MAX;
    if (span < 0 && nowNs < INT64_MIN - span) return INT64_MIN;
    return nowNs + span;
}

int64_t btkTimeVal::DeadlineNs() const {
    return DeadlineNsFrom(vbp::MonotonicNs());
}

// --- btkTime --------------------------------------------------------------------------------------

btkTime::btkTime() : t_(static_cast<int64_t>(std::time(nullptr))) {}

bool btkTime::Set(int year, int month, int day, int hour, int minute, int second, int dst) {
    // Two-digit years: 0 to 69 are 2000 to 2069, 70 to 99 are 1970 to 1999.
    if (year < 70)
        year += 2000;
    else if (year < 100)
        year += 1900;
    struct tm f {};
    f.tm_year = year - kTmYearBase;
    f.tm_mon = month - 1;
    f.tm_mday = day;
    f.tm_hour = hour;
    f.tm_min = minute;
    f.tm_sec = second;
    time_t t;
    if (dst == -2) {
        t = timegm(&f);
    } else {
        f.tm_isdst = dst;
        t = mktime(&f);
    }
    // Outside the calendar range (before 1970, after 3000, or no such time at all) is a failure.
    if (year < kTmYearBase || t == static_cast<time_t>(-1) || t < 0 || t > kLastTime) {
        t_ = -1;
        return false;
    }
    t_ = static_cast<int64_t>(t);
    return true;
}

bool btkTime::fields(bool utc, struct tm& out) const {
    if (t_ < 0) return false;
    time_t t = static_cast<time_t>(t_);
    return (utc ? gmtime_r(&t, &out) : localtime_r(&t, &out)) != nullptr;
}

// A failed time has no fields: every query answers -1.
#define VB_TIME_FIELD(name, expr)                                                                            \
    int btkTime::name(bool utc) const {                                                                      \
        struct tm f;                                                                                         \
        return fields(utc, f) ? (expr) : -1;                                                                 \
    }
VB_TIME_FIELD(GetYear, f.tm_year + kTmYearBase)
VB_TIME_FIELD(GetMonth, f.tm_mon + 1)
VB_TIME_FIELD(GetDay, f.tm_mday)
VB_TIME_FIELD(GetHour, f.tm_hour)
VB_TIME_FIELD(GetMinute, f.tm_min)
VB_TIME_FIELD(GetSecond, f.tm_sec)
#undef VB_TIME_FIELD

std::string btkTime::FormatText(const char* format, bool utc) const {
    struct tm f;
    if (!fields(utc, f)) return std::string();
    if (!format) format = defaultFormat();
    if (!*format) return std::string();
    char buf[1024];
    // Day and month names come from the library's own "C" locale object, so the host's locale
    // settings never change them and the library never changes the host's.
    size_t n = strftime_l(buf, sizeof buf, format, &f, vbp::CLocale());
    if (n == 0 || n >= sizeof buf) return std::string();
    return std::string(buf, n);
}

btkString btkTime::Format(const char* format, bool utc) const {
    return btkString(FormatText(format, utc).c_str());
}

// --- calendar records, random words, build code ---------------------------------------------------

extern "C" date_rec* date_now(date_rec* record) {
    int64_t t = static_cast<int64_t>(std::time(nullptr)) + g_clockOffset;
    if (t <= 0) return nullptr;
    date_rec* r = record ? record : &g_staticDate;
    time_t tt = static_cast<time_t>(t);
    struct tm f;
    if (!localtime_r(&tt, &f)) return nullptr;
    *r = {f.tm_sec, f.tm_min, f.tm_hour, f.tm_mday, f.tm_mon, f.tm_year, 1};
    return r;
}

extern "C" void date_from_time(date_rec* record, time_t t) {
    struct tm f;
    if (!record || !gmtime_r(&t, &f)) return;
    *record = {f.tm_sec, f.tm_min, f.tm_hour, f.tm_mday, f.tm_mon, f.tm_year, 0};
}

// Random words feed cipher keys, so they come from the system's random source, not a generator
// seeded with the time. The shape (bits 15 and 31 clear) is kept.
extern "C" uint32_t random_word(void) {
    return vbp::RandomWord() & 0x7FFF7FFFu;
}

const char* btkNormalizeBuildCode(char* code) {
    static const char kInvalid[] = "INVALID";
    char* end = nullptr;
    long v = std::strtol(code, &end, 10);
    size_t n = v >= 0 ? std::strlen(code) : 0;
    bool digits = n > 0 && *end == '\0';
    if (!digits || n < 4 || n > 7) return kInvalid;
    long day = 0;
    if (n == 5 || n == 7) {
        day = v % 10;
        v /= 10;
    }
    long week = v % 100;
    long year = v / 100;
    if (n == 4 || n == 5) year += year >= 85 ? 1900 : 2000;
    if (year < 1985 || year > 2084 || week < 0 || week > 53) return kInvalid;
    char text[32];
    std::snprintf(text, sizeof text, "%04ld%02ld%1ld", year, week, day); // 7 digits by the checks above
    std::memcpy(code, text, 8);
    return code;
}

extern "C" const char* build_date_code(void) {
    char* hash = std::strchr(g_buildIdent, '#');
    if (!hash || std::strlen(hash + 1) > 7) return "INVALID";
    return btkNormalizeBuildCode(hash + 1);
}

// --- load and unload ------------------------------------------------------------------------------

void toolkit_load_time_format() {
    g_formatMutex = new thrRecursiveMutex;
}

void toolkit_unload_time_format() {
    delete g_formatMutex;
    g_formatMutex = nullptr;
}

void toolkit_unload_time_format_text() {
    thrStaticMutexLocker lock(g_formatMutex);
    std::free(g_formatCopy);
    g_formatCopy = nullptr;
}
