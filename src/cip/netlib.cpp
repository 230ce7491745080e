// The records of the network library.
#include "vbase/cip/netlib.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace netlib {

// Describes the network types to the runtime type system, so that generic code can find their
// names, parents and attributes. Constant descriptors hold the names and the getters, and the
// macro after each ties it to its C++ type. Parents and attribute types are given as functions
// that return a record, not as records, which lets the descriptors be compile-time constants. A
// descriptor and its macro must name the same C++ type and parent.
constexpr cipEnumDesc kServerLoopAction = {
    "netlib::ServerLoopAction", {"netServerContinue", "netServerTerminate", "netSpawnAsyncServer"}};
// Names are listed without numbers, so a name's place ties it to its value: counted from 0,
// "netServerNotFound" is 2. Inserting or reordering names has to go together with the enumeration.
constexpr cipEnumDesc kError = {
    "netlib::Error",
    {"netNameServiceProblem", "netInvalidAddress", "netServerNotFound", "netConnectionRefused"}};
// These two functions are the enumerations' type getters; the one for Error is used by the "Error"
// attribute below.
CIP_DEFINE_ENUM(cipGetRtti_ServerLoopAction, kServerLoopAction)
CIP_DEFINE_ENUM(cipGetRtti_Error, kError)

constexpr cipStructDesc kXException = {"netlib::XException",
                                       false,
                                       {},
                                       {CIP_ENUM_ATTR(XException, "Error", cipGetRtti_Error, 0, getError),
                                        CIP_ATTR(XException, "Msg", cipGetRtti_string, 1, getMsg)}};
// The parent list is empty although the C++ base is xthrowable; parents are listed where they
// bring a described type of their own.
CIP_DEFINE_CLASS(XException, kXException, xthrowable)
constexpr cipStructDesc kAddress = {"netlib::Address",
                                    false,
                                    {},
                                    {CIP_ATTR(Address, "HostName", cipGetRtti_string, 0, getHostName),
                                     CIP_ATTR(Address, "PortN", cipGetRtti_int, 1, getPortN),
                                     CIP_ATTR(Address, "ServerName", cipGetRtti_string, 1, getServerName)}};
CIP_DEFINE_CLASS(Address, kAddress, xobject)
CIP_DEFINE_PLAIN(SocketStream, "netlib::SocketStream", &iolib::Stream::getClassRtti, iolib::Stream)
constexpr cipStructDesc kBaseServer = {
    "netlib::BaseServer",
    false,
    {},
    {CIP_ATTR(BaseServer, "PortN", cipGetRtti_int, 0, getPortN),
     CIP_ATTR(BaseServer, "ServerName", cipGetRtti_string, 1, getServerName),
     CIP_ATTR(BaseServer, "TimeSlice", cipGetRtti_real, 0, getTimeSlice)}};
// The attributes here belong to the shared base, so the Server record below lists only what it
// adds.
CIP_DEFINE_CLASS(BaseServer, kBaseServer, xobject)
constexpr cipStructDesc kEvent = {"netlib::Event",
                                  false,
                                  {&eventlib::Event::getClassRtti},
                                  {CIP_ATTR(Event, "Server", &cipRttiOf<BaseServer>, 0, getServer)}};
// Inside this namespace a bare Event is the network one; the parent has to be written as
// eventlib::Event, or the record would name itself.
CIP_DEFINE_CLASS(Event, kEvent, eventlib::Event)
constexpr cipStructDesc kServer = {"netlib::Server",
                                   false,
                                   {&BaseServer::getClassRtti},
                                   {CIP_ATTR(Server, "Version", cipGetRtti_string, 0, getVersion)}};
CIP_DEFINE_CLASS(Server, kServer, BaseServer)
CIP_DEFINE_ROOT(Service, "netlib::Service", xobject)
CIP_DEFINE_ROOT(BaseServer_OnRequest_cb, "netlib::BaseServer_OnRequest_cb", xobject)
CIP_DEFINE_ROOT(BaseServer_OnAsyncRequest_cb, "netlib::BaseServer_OnAsyncRequest_cb", xobject)
CIP_DEFINE_ROOT(BaseServer_OnIdle_cb, "netlib::BaseServer_OnIdle_cb", xobject)
CIP_DEFINE_ROOT(Service_DoService_cb, "netlib::Service_DoService_cb", xobject)

} // namespace netlib
