// The remote-shell library: the streams of a remote process and the library's records.
#include "vbase/cip/rshlib.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/iolib.h"
#include "vbase/cip/xrtti.h"
#include "vbase/toolkit/btkAbort.h"

namespace rshlib {

// Describes the remote-shell types to the runtime type system and gives access to the three
// standard streams of a remote process. Client-side failures descend from XException, with XServer
// and XConnection adding only a type to tell them apart. The listening side has its own Server,
// ServerEvent and Connection. Process attributes are read through getters, while the streams
// themselves sit in holders that stream() unwraps.
constexpr cipEnumDesc kError = {
    "rshlib::Error",
    {"rshNoDaemon", "rshNoNameService", "rshNoPermission", "rshProtocolMismatch", "rshDaemonError"}};
// Must keep this name within the namespace, since the "Error" attribute of XException refers to
// it.
CIP_DEFINE_ENUM(cipGetRtti_Error, kError)

constexpr cipStructDesc kProcess = {"rshlib::Process",
                                    false,
                                    {},
                                    {CIP_ATTR(Process, "Stdin", &cipRttiOf<iolib::Stream>, 1, getStdin),
                                     CIP_ATTR(Process, "Stdout", &cipRttiOf<iolib::Stream>, 1, getStdout),
                                     CIP_ATTR(Process, "Stderr", &cipRttiOf<iolib::Stream>, 1, getStderr)}};
// The three attributes share one type, iolib::Stream, so generic code can treat them alike and
// tell them apart by name only.
CIP_DEFINE_CLASS(Process, kProcess, xobject)

iolib::Stream* Process::stream(int which) const {
    // The holders are consulted only for a valid process; asking an invalid one is a programming
    // error that goes to the abort routine, not an exception.
    if (!valid_) _Abort("", "cip/cipstd/netlibsrc/rshlib", 515);
    // The index is not checked, so callers must pass one that lies within holders_.
    const StreamHolder* h = holders_[which];
    // A missing holder gives nullptr, so callers have to test the result before using it.
    return h ? h->stream : nullptr;
}

constexpr cipStructDesc kEvent = {"rshlib::Event",
                                  false,
                                  {&eventlib::Event::getClassRtti},
                                  {CIP_ATTR(Event, "Process", &cipRttiOf<Process>, 0, getProcess)}};
CIP_DEFINE_CLASS(Event, kEvent, eventlib::Event)
constexpr cipStructDesc kXException = {"rshlib::XException",
                                       false,
                                       {},
                                       {CIP_ENUM_ATTR(XException, "Error", cipGetRtti_Error, 0, getError),
                                        CIP_ATTR(XException, "Msg", cipGetRtti_string, 1, getMsg)}};
CIP_DEFINE_CLASS(XException, kXException, xthrowable)
constexpr cipStructDesc kXProcess = {
    "rshlib::XProcess",
    false,
    {&XException::getClassRtti},
    {CIP_ENUM_ATTR(XProcess, "CreateError", proclib::cipGetRtti_CreateError, 0, getCreateError)}};
// The error enumeration is borrowed from the process library, so remote and local creation
// failures share one set of codes. It is named "CreateError" because the parent already has an
// "Error" of another type.
CIP_DEFINE_CLASS(XProcess, kXProcess, XException)
CIP_DEFINE_PLAIN(XServer, "rshlib::XServer", &XException::getClassRtti, XException)
CIP_DEFINE_PLAIN(XConnection, "rshlib::XConnection", &XException::getClassRtti, XException)
CIP_DEFINE_ROOT(Server, "rshlib::Server", xobject)
constexpr cipStructDesc kServerEvent = {"rshlib::ServerEvent",
                                        false,
                                        {&eventlib::Event::getClassRtti},
                                        {CIP_ATTR(ServerEvent, "Server", &cipRttiOf<Server>, 0, getServer)}};
// Carries the Server and not a Process, which is why it is a separate type from Event above though
// both have the same parent.
CIP_DEFINE_CLASS(ServerEvent, kServerEvent, eventlib::Event)
constexpr cipStructDesc kConnection = {"rshlib::Connection",
                                       false,
                                       {},
                                       {CIP_ATTR(Connection, "User", cipGetRtti_string, 0, getUser),
                                        CIP_ATTR(Connection, "Host", cipGetRtti_string, 0, getHost)}};
// User and host are plain strings here; the record holds no link back to the Server.
CIP_DEFINE_CLASS(Connection, kConnection, xobject)

} // namespace rshlib
