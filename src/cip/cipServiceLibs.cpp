// The small service-library classes: calendar time, file status, process streams and events.
#include "vbase/cip/cipServiceLibs.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/iolibStream.h"
#include "vbase/cip/xmonlib.h"
#include "vbase/cip/xrtti.h"
#include "vbase/toolkit/btkAbort.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace timelib {

// Ties each attribute name to the getter that answers it. The calendar attributes are not stored
// but worked out from AbsTime at each read.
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

namespace {
// Whole seconds toward zero, without the undefined conversion of NaN or out-of-range values.
int64_t wholeSeconds(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 9223372036854775807.0; // 2^63
    // The limit itself must be caught too, since 2^63 is one more than the largest int64_t.
    if (v >= kLimit) return std::numeric_limits<int64_t>::max();
    if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}
} // namespace

// Drops the fraction before storing and returns the stored value, which may differ from the
// argument: 12.9 stores and returns 12, NaN 0.
double Time::setAbsTime(double seconds) {
    AbsTime = static_cast<double>(wholeSeconds(seconds));
    return AbsTime;
}

// Splits AbsTime in the local time zone and picks one part; which must be 0 to 6, in the order of
// the array below.
int32_t Time::field(int which) const {
    std::time_t t = static_cast<std::time_t>(wholeSeconds(AbsTime));
    std::tm tm{};
    // Fails when the year does not fit into the tm structure; the caller then gets the nil
    // integer.
    if (!localtime_r(&t, &tm)) return kXintNil;
    // The year stays as tm counts it, from 1900, so 2024 reads as 124. The month is shifted to 1
    // to 12, and weekday 0 is Sunday.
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

// Does nothing while a format exists; after ReleaseDefaultFormat the next call makes a new one.
void MakeDefaultFormat() {
    if (!gDefaultFormat) gDefaultFormat = new xstring("%a %b %d %H:%M:%S %y");
}

void ReleaseDefaultFormat() {
    delete gDefaultFormat;
    gDefaultFormat = nullptr;
}

// Creates the format on demand, so no earlier call of MakeDefaultFormat is needed.
xstring DefaultFormat() {
    MakeDefaultFormat();
    return *gDefaultFormat;
}

inline xany cipToAny(Time* t) {
    return xany(static_cast<xobject*>(t));
}

} // namespace timelib

namespace filelib {

constexpr cipEnumDesc kNodeTypeEnum = {"filelib::NodeType", {"fsFile", "fsDirectory", "fsSoftLink"}};

// Once slot is filled, later calls return it without going to cipMakeEnum.
xrttienum* cipGetRtti_NodeType() {
    static xrttienum* slot = nullptr;
    return slot ? slot : cipMakeEnum(slot, kNodeTypeEnum);
}

NodeType NodeInfo::getType() const {
    // Only the top four of the low 16 bits decide: 0x41ED masks to 0x4000, a directory. A mode
    // matching neither case, zero included, counts as a file.
    switch (mode_ & 0xF000u) {
    case 0xA000u:
        return fsSoftLink;
    case 0x4000u:
        return fsDirectory;
    default:
        return fsFile;
    }
}

// Each call makes a new Time, so two reads give distinct objects with the same value.
timelib::Time* NodeInfo::getModTime() const {
    return new timelib::Time(modTime_);
}

using timelib::cipToAny;
constexpr cipStructDesc kNodeInfo = {"filelib::NodeInfo",
                                     true,
                                     {},
                                     {CIP_ENUM_ATTR(NodeInfo, "Type", cipGetRtti_NodeType, 0, getType),
                                      CIP_ATTR(NodeInfo, "ModTime", &cipRttiOf<timelib::Time>, 0, getModTime),
                                      CIP_ATTR(NodeInfo, "Size", cipGetRtti_real, 0, getSize)}};
CIP_DEFINE_CLASS(NodeInfo, kNodeInfo, xobject)

} // namespace filelib

namespace rshlib {

inline xany cipToAny(iolib::Stream* s) {
    return xany(static_cast<xobject*>(s));
}

constexpr cipStructDesc kProcess = {"rshlib::Process",
                                    false,
                                    {},
                                    {CIP_ATTR(Process, "Stdin", &cipRttiOf<iolib::Stream>, 1, getStdin),
                                     CIP_ATTR(Process, "Stdout", &cipRttiOf<iolib::Stream>, 1, getStdout),
                                     CIP_ATTR(Process, "Stderr", &cipRttiOf<iolib::Stream>, 1, getStderr)}};
CIP_DEFINE_CLASS(Process, kProcess, xobject)

iolib::Stream* Process::stream(int which) const {
    // The check comes before any holder is read. A valid process may still have no holder for the
    // index, and the answer is then null.
    if (!valid_) _Abort("", "cip/cipstd/netlibsrc/rshlib", 515);
    const StreamHolder* h = holders_[which];
    return h ? h->stream : nullptr;
}

} // namespace rshlib

namespace eventlib {

constexpr cipStructDesc kEvent = {
    "eventlib::Event", false, {}, {CIP_ATTR(Event, "IsSignaled", cipGetRtti_bool, 0, getIsSignaled)}};
CIP_DEFINE_CLASS(Event, kEvent, xobject)

} // namespace eventlib
