// The records of the registry library.
#include "vbase/cip/reglib.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace reglib {

// Describes the registry types to the runtime type system: Registry is a kind of Key, and the
// three exceptions stand apart with no described parent in common, so each needs a handler of its
// own.
CIP_DEFINE_ROOT(Key, "reglib::Key", xobject)
CIP_DEFINE_PLAIN(Registry, "reglib::Registry", &Key::getClassRtti, Key)
constexpr cipStructDesc kXNameInvalid = {
    "reglib::XNameInvalid", false, {}, {CIP_ATTR(XNameInvalid, "Name", cipGetRtti_string, 0, getName)}};
CIP_DEFINE_CLASS(XNameInvalid, kXNameInvalid, xthrowable)
CIP_DEFINE_ROOT(XKeyClosed, "reglib::XKeyClosed", xthrowable)
CIP_DEFINE_ROOT(XAccess, "reglib::XAccess", xthrowable)

} // namespace reglib
