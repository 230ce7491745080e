// The time library: calendar time, the default time format and the records of the exceptions.
#include "vbase/cip/timelib.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace timelib {

// Keeps a time as whole seconds and works out the calendar fields from it on demand, in the local
// time zone. Setting goes through wholeSeconds(), which makes any double convertible, and each
// calendar getter goes through field(), so no field can go stale when AbsTime changes. A default
// format string lives in a process-wide pointer that is created on first use and can be released.
// The descriptors publish the time and the library's exceptions to the runtime type system.
constexpr cipStructDesc kTime = {"timelib::Time",
                                 false,
                                 {},
                                 {CIP_ATTR(Time, "AbsTime", cipGetRtti_real, 0, getAbsTime),
                                  CIP_ATTR(Time, "Year", cipGetRtti_int, 0, getYear),
                                  CIP_ATTR(Time, "Month", cipGetRtti_int, 0, getMonth),
                                  CIP_ATTR(Time, "DayOfMonth", cipGetRtti_int, 0, getDayOfMonth),
                                  CIP_ATTR(Time, "DayOfWeek", cipGetRtti_int, 0, getDayOfWeek),
                                  CIP_ATTR(Time, "Hour", cipGetRtti_int, 0, getHour),
                                  CIP_ATTR(Time, "Minute", cipGetRtti_int, 0, getMinute),
                                  CIP_ATTR(Time, "Second", cipGetRtti_int, 0, getSecond)}};
CIP_DEFINE_CLASS(Time, kTime, xobject)

CIP_DEFINE_PLAIN(XException, "timelib::XException", &cipXExternFunc::getClassRtti, cipXExternFunc)
constexpr cipStructDesc kXInvalTimeString = {
    "timelib::XInvalTimeString",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XInvalTimeString, "InvalString", cipGetRtti_string, 0, getInvalString),
     CIP_ATTR(XInvalTimeString, "Format", cipGetRtti_string, 0, getFormat)}};
// Keeps both the rejected text and the format it was matched against, since either may be the
// cause.
CIP_DEFINE_CLASS(XInvalTimeString, kXInvalTimeString, XException)
constexpr cipStructDesc kXCantMakeTime = {
    "timelib::XCantMakeTime",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantMakeTime, "Year", cipGetRtti_int, 0, getYear),
     CIP_ATTR(XCantMakeTime, "Month", cipGetRtti_int, 0, getMonth),
     CIP_ATTR(XCantMakeTime, "DayOfMonth", cipGetRtti_int, 0, getDayOfMonth),
     CIP_ATTR(XCantMakeTime, "Hour", cipGetRtti_int, 0, getHour),
     CIP_ATTR(XCantMakeTime, "Minute", cipGetRtti_int, 0, getMinute),
     CIP_ATTR(XCantMakeTime, "Second", cipGetRtti_int, 0, getSecond)}};
// Holds the six calendar inputs as separate numbers, because a failed conversion leaves no Time to
// refer to.
CIP_DEFINE_CLASS(XCantMakeTime, kXCantMakeTime, XException)
constexpr cipStructDesc kXCantMakeTimeString = {
    "timelib::XCantMakeTimeString",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantMakeTimeString, "Time", &cipRttiOf<Time>, 0, getTime),
     CIP_ATTR(XCantMakeTimeString, "Format", cipGetRtti_string, 0, getFormat)}};
CIP_DEFINE_CLASS(XCantMakeTimeString, kXCantMakeTimeString, XException)

namespace {
// Whole seconds toward zero, without the undefined conversion of NaN or out-of-range values.
int64_t wholeSeconds(double v) {
    // NaN fails every ordered comparison, so it would slip past both limits below and reach the
    // cast.
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 9223372036854775807.0; // 2^63
    // The test includes equality because 2^63 itself is one more than the largest int64_t.
    if (v >= kLimit) return std::numeric_limits<int64_t>::max();
    if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
    // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int64_t>(v);
}
} // namespace

// Answers the value as stored, which may differ from the argument: 12.7 is kept and returned as
// 12, NaN as 0.
double Time::setAbsTime(double seconds) {
    AbsTime = static_cast<double>(wholeSeconds(seconds));
    return AbsTime;
}

// Converts afresh on each call, so reading several fields costs one conversion apiece. The index
// runs from 0 to 6 in the order of the array below and is not checked.
int32_t Time::field(int which) const {
    // The limits are needed again although setAbsTime() applied them: a huge input is stored as
    // the largest int64_t, which rounds to 2^63 as a double and no longer fits.
    std::time_t t = static_cast<std::time_t>(wholeSeconds(AbsTime));
    std::tm tm{};
    // The conversion fails when the year does not fit in an int; the caller then gets the nil
    // integer.
    if (!localtime_r(&t, &tm)) return kXintNil;
    // Only the month is shifted, from 0-11 to 1-12. The year stays counted from 1900, so 2024
    // gives 124.
    const int32_t fields[] = {tm.tm_year, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                              tm.tm_hour, tm.tm_min,     tm.tm_sec};
    return fields[which];
}

int32_t Time::getYear() const {
    return field(0);
}
int32_t Time::getMonth() const {
    return field(1);
}
int32_t Time::getDayOfMonth() const {
    return field(2);
}
// Sunday is 0 and Saturday is 6.
int32_t Time::getDayOfWeek() const {
    return field(3);
}
int32_t Time::getHour() const {
    return field(4);
}
int32_t Time::getMinute() const {
    return field(5);
}
int32_t Time::getSecond() const {
    return field(6);
}

namespace {
xstring* gDefaultFormat = nullptr;
}

// Does nothing if the format exists, so it may be called repeatedly. The pattern writes a time
// such as "Wed Jan 03 14:05:09 24".
void MakeDefaultFormat() {
    if (!gDefaultFormat) gDefaultFormat = new xstring("%a %b %d %H:%M:%S %y");
}

void ReleaseDefaultFormat() {
    delete gDefaultFormat;
    // Resetting the pointer makes a second release harmless and lets the next DefaultFormat()
    // create the string again.
    gDefaultFormat = nullptr;
}

// Returns an xstring by value, so the caller never holds the pointer that ReleaseDefaultFormat()
// deletes.
xstring DefaultFormat() {
    MakeDefaultFormat();
    return *gDefaultFormat;
}

} // namespace timelib
