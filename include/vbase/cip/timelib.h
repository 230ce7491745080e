/// \file
/// The time library: calendar time (`timelib::Time`), the default format of time strings, and the
/// library's exceptions, which carry what could not be converted.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>

namespace timelib {

/// A calendar time: seconds since 1 January 1970 00:00 UTC (not reference counted).
class VB_API Time : public virtual xobject {
    CIP_DECLARE_CLASS(Time);

public:
    explicit Time(int64_t seconds = 0) : AbsTime(static_cast<double>(seconds)) {}

    virtual double getAbsTime() const { return AbsTime; }
    /// Stores the value truncated toward zero to whole seconds (NaN gives 0, values beyond the
    /// 64-bit range the nearest limit) and answers what it stored.
    virtual double setAbsTime(double seconds);
    /// Fields of the local calendar time; the int nil when the time cannot be converted.
    virtual int32_t getYear() const;  ///< years since 1900
    virtual int32_t getMonth() const; ///< 1 to 12
    virtual int32_t getDayOfMonth() const;
    virtual int32_t getDayOfWeek() const; ///< 0 Sunday to 6
    virtual int32_t getHour() const;
    virtual int32_t getMinute() const;
    virtual int32_t getSecond() const;

protected:
    double AbsTime;

private:
    int32_t field(int which) const;
};

/// The default format of time strings, "%a %b %d %H:%M:%S %y" (made at load).
VB_API xstring DefaultFormat();

/// The root of the time library's exceptions (not reference counted, unlike its base).
class VB_API XException : public virtual xthrowable, public virtual cipXExternFunc {
    CIP_DECLARE_CLASS(XException);
};

/// A time string that does not match its format.
class VB_API XInvalTimeString : public virtual XException {
    CIP_DECLARE_CLASS(XInvalTimeString);

public:
    XInvalTimeString(xstring invalString, xstring format) : invalString_(invalString), format_(format) {}
    xstring getInvalString() const { return invalString_; }
    xstring getFormat() const { return format_; }

private:
    xstring invalString_, format_;
};

/// Calendar fields that make no time.
class VB_API XCantMakeTime : public virtual XException {
    CIP_DECLARE_CLASS(XCantMakeTime);

public:
    XCantMakeTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
        : f_{year, month, day, hour, minute, second} {}
    int32_t getYear() const { return f_[0]; }
    int32_t getMonth() const { return f_[1]; }
    int32_t getDayOfMonth() const { return f_[2]; }
    int32_t getHour() const { return f_[3]; }
    int32_t getMinute() const { return f_[4]; }
    int32_t getSecond() const { return f_[5]; }

private:
    int32_t f_[6];
};

/// A time that cannot be written in the format (the time is not attached).
class VB_API XCantMakeTimeString : public virtual XException {
    CIP_DECLARE_CLASS(XCantMakeTimeString);

public:
    XCantMakeTimeString(Time* time, xstring format) : time_(time), format_(format) {}
    Time* getTime() const { return time_; }
    xstring getFormat() const { return format_; }

private:
    Time* time_;
    xstring format_;
};

} // namespace timelib
