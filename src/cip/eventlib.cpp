// The records of the event library.
#include "vbase/cip/eventlib.h"

#include "cip/cipTypeMap_internal.h"
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace eventlib {

// Describes an event class with one boolean attribute, and a sequence of such events whose
// descriptor names its element type through a getter function, not a finished record.
constexpr cipStructDesc kEvent = {
    "eventlib::Event", false, {}, {CIP_ATTR(Event, "IsSignaled", cipGetRtti_bool, 0, getIsSignaled)}};
CIP_DEFINE_CLASS(Event, kEvent, xobject)

constexpr cipSequenceDesc kEventArray =
    cipSequenceDescOf<EventArray>("eventlib::EventArray", false, &cipRttiOf<Event>);
CIP_DEFINE_CLASS(EventArray, kEventArray, xobject)

} // namespace eventlib
