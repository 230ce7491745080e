/// \file
/// The small classes of the service libraries that this library implements: calendar time
/// (`timelib::Time`), a file's status (`filelib::NodeInfo`), the streams of a remote process
/// (`rshlib::Process`) and the event test of `eventlib::Event`, with the default time format.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"
#include "vbase/toolkit/btkEvent.h"

#include <cstdint>

class xrttienum;

namespace iolib {
class Stream;
}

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

} // namespace timelib

namespace filelib {

/// Kinds of file-system nodes.
enum NodeType : int32_t { fsFile = 0, fsDirectory = 1, fsSoftLink = 2 };
/// The enumeration record "filelib::NodeType".
VB_API xrttienum* cipGetRtti_NodeType();

/// The status of one file: mode bits, size and modification time (reference counted).
class VB_API NodeInfo : public virtual xobject {
    CIP_DECLARE_CLASS(NodeInfo);

public:
    NodeInfo(uint32_t mode, int64_t size, int64_t modTime) : mode_(mode), size_(size), modTime_(modTime) {}

    /// From the mode bits masked with 0xF000: 0xA000 a soft link, 0x4000 a directory, else a file.
    NodeType getType() const;
    /// A new time object on every call (the caller owns it).
    timelib::Time* getModTime() const;
    /// The size in bytes.
    double getSize() const { return static_cast<double>(size_); }

private:
    uint32_t mode_;
    int64_t size_;
    int64_t modTime_;
};

} // namespace filelib

namespace rshlib {

/// Holds one standard stream of a process, or none.
struct StreamHolder {
    iolib::Stream* stream = nullptr;
};

/// A process of the remote-shell service; other modules make it and fill its holders.
class VB_API Process : public virtual xobject {
    CIP_DECLARE_CLASS(Process);

public:
    Process(bool valid, StreamHolder* in, StreamHolder* out, StreamHolder* err)
        : valid_(valid ? 1 : 0), holders_{in, out, err} {}

    /// The stream of the holder, or null; a process whose validity mark is clear is a broken
    /// invariant (fatal stop).
    iolib::Stream* getStdin() const { return stream(0); }
    iolib::Stream* getStdout() const { return stream(1); }
    iolib::Stream* getStderr() const { return stream(2); }

private:
    iolib::Stream* stream(int which) const;

    unsigned char valid_;
    StreamHolder* holders_[3];
};

} // namespace rshlib

namespace eventlib {

/// An event whose state is that of a toolkit event.
class VB_API Event : public virtual xobject {
    CIP_DECLARE_CLASS(Event);

public:
    explicit Event(btkWaitSource* source = nullptr) : event_(source) {}
    /// The ready mark of the event's wait source; false without one.
    bool getIsSignaled() const { return event_.IsSignaled(); }
    btkEvent& event() { return event_; }

private:
    btkEvent event_;
};

} // namespace eventlib
