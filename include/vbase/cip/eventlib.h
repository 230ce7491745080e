/// \file
/// The event library: an event whose state is that of a toolkit event, and sequences of events.
/// The other service libraries derive their events from `eventlib::Event`.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xsequence.h"
#include "vbase/export.h"
#include "vbase/toolkit/btkEvent.h"

namespace eventlib {

/// An event whose state is that of a toolkit event (not reference counted).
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

/// A sequence of events.
class VB_API EventArray : public cipObjectSequence<Event> {
    CIP_DECLARE_CLASS(EventArray);
};

} // namespace eventlib
