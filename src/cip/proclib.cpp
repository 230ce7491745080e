// The records of the process library.
#include "vbase/cip/proclib.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace proclib {

// Describes processes, their events and their failures to the runtime type system. Two
// enumerations come first because the later records refer to their getters. A failed creation is
// reported by XCreate with an error code, a failure tied to a process by XProcess with the Process
// itself, and both inherit the message from XException.
constexpr cipEnumDesc kCreateError = {"proclib::CreateError",
                                      {"pcBadIn", "pcBadOut", "pcBadErr", "pcTooLongArgs", "pcFileNotFound",
                                       "pcCantExecute", "pcNoMemory", "pcBadWorkDir", "pcBadProcessId"}};
// The position in the list stands for the value: "pcUninit" is 0, "pcRunning" 1 and "pcExited" 2,
// so the order must match the enumeration.
constexpr cipEnumDesc kProcessStatus = {"proclib::ProcessStatus", {"pcUninit", "pcRunning", "pcExited"}};
CIP_DEFINE_ENUM(cipGetRtti_CreateError, kCreateError)
CIP_DEFINE_ENUM(cipGetRtti_ProcessStatus, kProcessStatus)

constexpr cipStructDesc kProcess = {
    "proclib::Process", false, {}, {CIP_ATTR(Process, "Id", cipGetRtti_int, 0, getId)}};
CIP_DEFINE_CLASS(Process, kProcess, xobject)
constexpr cipStructDesc kEvent = {"proclib::Event",
                                  false,
                                  {&eventlib::Event::getClassRtti},
                                  {CIP_ATTR(Event, "Process", &cipRttiOf<Process>, 0, getProcess)}};
// The parent is the event library's Event, so code that handles events in general can take this
// one and ask for its "Process".
CIP_DEFINE_CLASS(Event, kEvent, eventlib::Event)
constexpr cipStructDesc kXException = {
    "proclib::XException", false, {}, {CIP_ATTR(XException, "Msg", cipGetRtti_string, 1, getMsg)}};
CIP_DEFINE_CLASS(XException, kXException, xthrowable)
constexpr cipStructDesc kXCreate = {"proclib::XCreate",
                                    false,
                                    {&XException::getClassRtti},
                                    {CIP_ENUM_ATTR(XCreate, "Error", cipGetRtti_CreateError, 0, getError)}};
// Only "Error" is listed; "Msg" comes from the parent record and would be declared twice if
// repeated here.
CIP_DEFINE_CLASS(XCreate, kXCreate, XException)
constexpr cipStructDesc kXProcess = {"proclib::XProcess",
                                     false,
                                     {&XException::getClassRtti},
                                     {CIP_ATTR(XProcess, "Process", &cipRttiOf<Process>, 0, getProcess)}};
CIP_DEFINE_CLASS(XProcess, kXProcess, XException)
CIP_DEFINE_PLAIN(InterruptEvent, "proclib::InterruptEvent", &eventlib::Event::getClassRtti, eventlib::Event)

} // namespace proclib
