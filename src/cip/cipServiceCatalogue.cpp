// The type records of the service libraries' classes and enumerations, and their registration at
// load, library by library.
#include "vbase/cip/cipServiceCatalogue.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xmonlib.h"
#include "vbase/cip/xrtti.h"

void cipCheckObjectSeqIndex(xobject* sequence, int index, int size) {
    if (index < 0) ciphThrowNegativeIndex(index);
    if (index >= size) ciphThrowInvalidSeqIndex(sequence, index);
}

namespace {

// The size function and element getter of a sequence record of objects.
template <class S> int32_t objectSeqSize(xobject* object) {
    S* s = S::cast(object);
    return cipIsNoObject(s) ? 0 : s->size();
}
template <class S> xany objectSeqElement(xobject* object, int32_t index) {
    S* s = S::cast(object);
    if (cipIsNoObject(s)) return xany(s == nullptr ? xany::tNil : xany::tUninit);
    return cipToAny(s->get(index));
}
template <class S> constexpr cipSequenceDesc objectSeqSpec(const char* name, cipRttiGetter elem) {
    return {name, false, elem, 0, &objectSeqSize<S>, &objectSeqElement<S>};
}

} // namespace

// An enumeration getter: the record made on the first call from its description.
#define CIP_DEFINE_ENUM(getter, desc)                                                                        \
    xrttienum* getter() {                                                                                    \
        static xrttienum* slot = nullptr;                                                                    \
        return slot ? slot : cipMakeEnum(slot, desc);                                                        \
    }

// A class whose record has no attributes: its record description and the pattern in one line.
#define CIP_DEFINE_PLAIN(Self, name, baseRecord, ...)                                                        \
    constexpr cipStructDesc k##Self = {name, false, {baseRecord}, {}};                                       \
    CIP_DEFINE_CLASS(Self, k##Self, __VA_ARGS__)
#define CIP_DEFINE_ROOT(Self, name, ...)                                                                     \
    constexpr cipStructDesc k##Self = {name, false, {}, {}};                                                 \
    CIP_DEFINE_CLASS(Self, k##Self, __VA_ARGS__)

// ---- eventlib ----
namespace eventlib {
constexpr cipSequenceDesc kEventArray = objectSeqSpec<EventArray>("eventlib::EventArray", &cipRttiOf<Event>);
CIP_DEFINE_CLASS(EventArray, kEventArray, xobject)
} // namespace eventlib

// ---- filelib ----
namespace filelib {

constexpr cipEnumDesc kOpMode = {"filelib::OpMode", {"fsRecursive", "fsSimple"}};
constexpr cipEnumDesc kSoftLinkCopyMode = {"filelib::SoftLinkCopyMode",
                                           {"fsNewLink", "fsExpand", "fsIgnore"}};
constexpr cipEnumDesc kRecursiveCopyMode = {"filelib::RecursiveCopyMode",
                                            {"fsForceNew", "fsMerge", "fsReplace"}};
CIP_DEFINE_ENUM(cipGetRtti_OpMode, kOpMode)
CIP_DEFINE_ENUM(cipGetRtti_SoftLinkCopyMode, kSoftLinkCopyMode)
CIP_DEFINE_ENUM(cipGetRtti_RecursiveCopyMode, kRecursiveCopyMode)

constexpr cipStructDesc kXException = {"filelib::XException",
                                       true,
                                       {&cipXExternFunc::getClassRtti},
                                       {CIP_ATTR(XException, "Path", cipGetRtti_string, 1, getPath)}};
CIP_DEFINE_CLASS(XException, kXException, cipXExternFunc)

#define FILELIB_EXCEPTION(Self)                                                                              \
    constexpr cipStructDesc k##Self = {"filelib::" #Self, true, {&XException::getClassRtti}, {}};            \
    CIP_DEFINE_CLASS(Self, k##Self, XException)
FILELIB_EXCEPTION(XIOError)
FILELIB_EXCEPTION(XQuotaExhausted)
FILELIB_EXCEPTION(XDiskFull)
FILELIB_EXCEPTION(XInvalidName)
FILELIB_EXCEPTION(XInvalidPath)
FILELIB_EXCEPTION(XDoesNotExist)
FILELIB_EXCEPTION(XFileExists)
FILELIB_EXCEPTION(XLinksNotSupported)
FILELIB_EXCEPTION(XNoPermission)
FILELIB_EXCEPTION(XSignal)
FILELIB_EXCEPTION(XOther)
#undef FILELIB_EXCEPTION

cipFilelibTypeRegistrar::cipFilelibTypeRegistrar() {
    cipGetRtti_OpMode();
    cipGetRtti_SoftLinkCopyMode();
    cipGetRtti_RecursiveCopyMode();
    cipGetRtti_NodeType();
    xrttiobject* (*const classes[])() = {
        &NodeInfo::getClassRtti,      &XException::getClassRtti,
        &XIOError::getClassRtti,      &XQuotaExhausted::getClassRtti,
        &XDiskFull::getClassRtti,     &XInvalidName::getClassRtti,
        &XInvalidPath::getClassRtti,  &XDoesNotExist::getClassRtti,
        &XFileExists::getClassRtti,   &XLinksNotSupported::getClassRtti,
        &XNoPermission::getClassRtti, &XSignal::getClassRtti,
        &XOther::getClassRtti,
    };
    for (auto get : classes)
        get();
}

} // namespace filelib

// ---- iolib ----
namespace iolib {

constexpr cipEnumDesc kEventType = {"iolib::EventType", {"ioInputPending", "ioOutputPending"}};
constexpr cipEnumDesc kTryCode = {
    "iolib::TryCode",
    {"ioSuccess", "ioWouldBlock", "ioEndOfFile", "ioIOError", "ioFormatError", "ioNotSupported"}};
constexpr cipEnumDesc kOpenMode = {"iolib::OpenMode", {"ioReadOnly", "ioWriteOnly", "ioReadWrite"}};
constexpr cipEnumDesc kDirection = {"iolib::Direction", {"ioBegin", "ioEnd", "ioCur"}};
CIP_DEFINE_ENUM(cipGetRtti_EventType, kEventType)
CIP_DEFINE_ENUM(cipGetRtti_TryCode, kTryCode)
CIP_DEFINE_ENUM(cipGetRtti_OpenMode, kOpenMode)
CIP_DEFINE_ENUM(cipGetRtti_Direction, kDirection)

constexpr cipStructDesc kEvent = {"iolib::Event",
                                  false,
                                  {&eventlib::Event::getClassRtti},
                                  {CIP_ATTR(Event, "Stream", &cipRttiOf<Stream>, 0, getStream),
                                   CIP_ENUM_ATTR(Event, "Type", cipGetRtti_EventType, 0, getType)}};
CIP_DEFINE_CLASS(Event, kEvent, eventlib::Event)
CIP_DEFINE_PLAIN(PipeStream, "iolib::PipeStream", &Stream::getClassRtti, Stream)
CIP_DEFINE_ROOT(Pipe, "iolib::Pipe", xobject)

} // namespace iolib

// ---- timelib ----
namespace timelib {

CIP_DEFINE_PLAIN(XException, "timelib::XException", &cipXExternFunc::getClassRtti, cipXExternFunc)
constexpr cipStructDesc kXInvalTimeString = {
    "timelib::XInvalTimeString",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XInvalTimeString, "InvalString", cipGetRtti_string, 0, getInvalString),
     CIP_ATTR(XInvalTimeString, "Format", cipGetRtti_string, 0, getFormat)}};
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
CIP_DEFINE_CLASS(XCantMakeTime, kXCantMakeTime, XException)
constexpr cipStructDesc kXCantMakeTimeString = {
    "timelib::XCantMakeTimeString",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantMakeTimeString, "Time", &cipRttiOf<Time>, 0, getTime),
     CIP_ATTR(XCantMakeTimeString, "Format", cipGetRtti_string, 0, getFormat)}};
CIP_DEFINE_CLASS(XCantMakeTimeString, kXCantMakeTimeString, XException)

} // namespace timelib

// ---- netlib ----
namespace netlib {

constexpr cipEnumDesc kServerLoopAction = {
    "netlib::ServerLoopAction", {"netServerContinue", "netServerTerminate", "netSpawnAsyncServer"}};
constexpr cipEnumDesc kError = {
    "netlib::Error",
    {"netNameServiceProblem", "netInvalidAddress", "netServerNotFound", "netConnectionRefused"}};
CIP_DEFINE_ENUM(cipGetRtti_ServerLoopAction, kServerLoopAction)
CIP_DEFINE_ENUM(cipGetRtti_Error, kError)

constexpr cipStructDesc kXException = {"netlib::XException",
                                       false,
                                       {},
                                       {CIP_ENUM_ATTR(XException, "Error", cipGetRtti_Error, 0, getError),
                                        CIP_ATTR(XException, "Msg", cipGetRtti_string, 1, getMsg)}};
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
CIP_DEFINE_CLASS(BaseServer, kBaseServer, xobject)
constexpr cipStructDesc kEvent = {"netlib::Event",
                                  false,
                                  {&eventlib::Event::getClassRtti},
                                  {CIP_ATTR(Event, "Server", &cipRttiOf<BaseServer>, 0, getServer)}};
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

// ---- nmsclib ----
namespace nmsclib {

Record::Record() : fields_(xstringdictionary::create()) {}

constexpr cipStructDesc kRecord = {
    "nmsclib::Record", false, {}, {CIP_ATTR(Record, "Fields", &cipRttiOf<xstringdictionary>, 0, getFields)}};
CIP_DEFINE_CLASS(Record, kRecord, xobject)
constexpr cipSequenceDesc kRecordArray =
    objectSeqSpec<RecordArray>("nmsclib::RecordArray", &cipRttiOf<Record>);
CIP_DEFINE_CLASS(RecordArray, kRecordArray, xobject)
CIP_DEFINE_ROOT(ServerProxy, "nmsclib::ServerProxy", xobject)
CIP_DEFINE_PLAIN(XException, "nmsclib::XException", &cipXExternFunc::getClassRtti, cipXExternFunc)
CIP_DEFINE_PLAIN(XCantConnectLocal, "nmsclib::XCantConnectLocal", &XException::getClassRtti, XException)
constexpr cipStructDesc kXCantConnectByName = {
    "nmsclib::XCantConnectByName",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantConnectByName, "ServerName", cipGetRtti_string, 0, getServerName)}};
CIP_DEFINE_CLASS(XCantConnectByName, kXCantConnectByName, XException)
constexpr cipStructDesc kXCantRegisterRecord = {
    "nmsclib::XCantRegisterRecord",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantRegisterRecord, "Record", &cipRttiOf<Record>, 0, getRecord)}};
CIP_DEFINE_CLASS(XCantRegisterRecord, kXCantRegisterRecord, XException)
constexpr cipStructDesc kXCantDelete = {
    "nmsclib::XCantDelete",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantDelete, "Template", &cipRttiOf<Record>, 0, getTemplate)}};
CIP_DEFINE_CLASS(XCantDelete, kXCantDelete, XException)
constexpr cipStructDesc kXCantQuery = {
    "nmsclib::XCantQuery",
    false,
    {&XException::getClassRtti},
    {CIP_ATTR(XCantQuery, "Template", &cipRttiOf<Record>, 0, getTemplate)}};
CIP_DEFINE_CLASS(XCantQuery, kXCantQuery, XException)
CIP_DEFINE_PLAIN(XCantShutdown, "nmsclib::XCantShutdown", &XException::getClassRtti, XException)
CIP_DEFINE_PLAIN(XCantGetVersion, "nmsclib::XCantGetVersion", &XException::getClassRtti, XException)

} // namespace nmsclib

// ---- proclib ----
namespace proclib {

constexpr cipEnumDesc kCreateError = {"proclib::CreateError",
                                      {"pcBadIn", "pcBadOut", "pcBadErr", "pcTooLongArgs", "pcFileNotFound",
                                       "pcCantExecute", "pcNoMemory", "pcBadWorkDir", "pcBadProcessId"}};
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
CIP_DEFINE_CLASS(Event, kEvent, eventlib::Event)
constexpr cipStructDesc kXException = {
    "proclib::XException", false, {}, {CIP_ATTR(XException, "Msg", cipGetRtti_string, 1, getMsg)}};
CIP_DEFINE_CLASS(XException, kXException, xthrowable)
constexpr cipStructDesc kXCreate = {"proclib::XCreate",
                                    false,
                                    {&XException::getClassRtti},
                                    {CIP_ENUM_ATTR(XCreate, "Error", cipGetRtti_CreateError, 0, getError)}};
CIP_DEFINE_CLASS(XCreate, kXCreate, XException)
constexpr cipStructDesc kXProcess = {"proclib::XProcess",
                                     false,
                                     {&XException::getClassRtti},
                                     {CIP_ATTR(XProcess, "Process", &cipRttiOf<Process>, 0, getProcess)}};
CIP_DEFINE_CLASS(XProcess, kXProcess, XException)
CIP_DEFINE_PLAIN(InterruptEvent, "proclib::InterruptEvent", &eventlib::Event::getClassRtti, eventlib::Event)

} // namespace proclib

// ---- reglib ----
namespace reglib {

CIP_DEFINE_ROOT(Key, "reglib::Key", xobject)
CIP_DEFINE_PLAIN(Registry, "reglib::Registry", &Key::getClassRtti, Key)
constexpr cipStructDesc kXNameInvalid = {
    "reglib::XNameInvalid", false, {}, {CIP_ATTR(XNameInvalid, "Name", cipGetRtti_string, 0, getName)}};
CIP_DEFINE_CLASS(XNameInvalid, kXNameInvalid, xthrowable)
CIP_DEFINE_ROOT(XKeyClosed, "reglib::XKeyClosed", xthrowable)
CIP_DEFINE_ROOT(XAccess, "reglib::XAccess", xthrowable)

} // namespace reglib

// ---- rshlib ----
namespace rshlib {

constexpr cipEnumDesc kError = {
    "rshlib::Error",
    {"rshNoDaemon", "rshNoNameService", "rshNoPermission", "rshProtocolMismatch", "rshDaemonError"}};
CIP_DEFINE_ENUM(cipGetRtti_Error, kError)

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
CIP_DEFINE_CLASS(XProcess, kXProcess, XException)
CIP_DEFINE_PLAIN(XServer, "rshlib::XServer", &XException::getClassRtti, XException)
CIP_DEFINE_PLAIN(XConnection, "rshlib::XConnection", &XException::getClassRtti, XException)
CIP_DEFINE_ROOT(Server, "rshlib::Server", xobject)
constexpr cipStructDesc kServerEvent = {"rshlib::ServerEvent",
                                        false,
                                        {&eventlib::Event::getClassRtti},
                                        {CIP_ATTR(ServerEvent, "Server", &cipRttiOf<Server>, 0, getServer)}};
CIP_DEFINE_CLASS(ServerEvent, kServerEvent, eventlib::Event)
constexpr cipStructDesc kConnection = {"rshlib::Connection",
                                       false,
                                       {},
                                       {CIP_ATTR(Connection, "User", cipGetRtti_string, 0, getUser),
                                        CIP_ATTR(Connection, "Host", cipGetRtti_string, 0, getHost)}};
CIP_DEFINE_CLASS(Connection, kConnection, xobject)

} // namespace rshlib

// ---- syslib ----
namespace syslib {

CIP_DEFINE_PLAIN(XException, "syslib::XException", &cipXExternFunc::getClassRtti, cipXExternFunc)
CIP_DEFINE_PLAIN(XCantGetHostName, "syslib::XCantGetHostName", &XException::getClassRtti, XException)
CIP_DEFINE_PLAIN(XCantGetUserName, "syslib::XCantGetUserName", &XException::getClassRtti, XException)
constexpr cipStructDesc kXCantPutEnv = {"syslib::XCantPutEnv",
                                        false,
                                        {&XException::getClassRtti},
                                        {CIP_ATTR(XCantPutEnv, "Var", cipGetRtti_string, 0, getVar)}};
CIP_DEFINE_CLASS(XCantPutEnv, kXCantPutEnv, XException)

} // namespace syslib

// ---- registration at load ----
namespace {
template <auto Get> xrtti* record() {
    return Get();
}
xrtti* filelibGroup() {
    static filelib::cipFilelibTypeRegistrar registrar; // builds the group on the first (load-time) call
    return filelib::cipGetRtti_OpMode();
}
} // namespace

void cipRegisterServiceRecords() {
    // Library by library, in each library's order; a record named by another one is made with it,
    // and a second request finds it built.
    xrtti* (*const records[])() = {
        // eventlib
        &record<&eventlib::Event::getClassRtti>,
        &record<&eventlib::EventArray::getClassRtti>,
        // filelib
        &filelibGroup,
        // iolib
        &record<&iolib::cipGetRtti_EventType>,
        &record<&iolib::Stream::getClassRtti>,
        &record<&iolib::Event::getClassRtti>,
        &record<&iolib::Serializer::getClassRtti>,
        &record<&iolib::cipGetRtti_TryCode>,
        &record<&iolib::cipGetRtti_Error>,
        &record<&iolib::XStream::getClassRtti>,
        &record<&iolib::cipGetRtti_OpenMode>,
        &record<&iolib::cipGetRtti_Direction>,
        &record<&iolib::FileStream::getClassRtti>,
        &record<&iolib::PipeStream::getClassRtti>,
        &record<&iolib::Pipe::getClassRtti>,
        &record<&iolib::StringStream::getClassRtti>,
        // monlib
        &record<&monlib::Param::getClassRtti>,
        &record<&monlib::IntParam::getClassRtti>,
        &record<&monlib::BoolParam::getClassRtti>,
        &record<&monlib::RealParam::getClassRtti>,
        &record<&monlib::StringParam::getClassRtti>,
        &record<&monlib::ParamDict::getClassRtti>,
        &record<&monlib::File::getClassRtti>,
        // netlib
        &record<&netlib::cipGetRtti_ServerLoopAction>,
        &record<&netlib::cipGetRtti_Error>,
        &record<&netlib::XException::getClassRtti>,
        &record<&netlib::Address::getClassRtti>,
        &record<&netlib::SocketStream::getClassRtti>,
        &record<&netlib::BaseServer::getClassRtti>,
        &record<&netlib::Event::getClassRtti>,
        &record<&netlib::Server::getClassRtti>,
        &record<&netlib::Service::getClassRtti>,
        &record<&netlib::BaseServer_OnRequest_cb::getClassRtti>,
        &record<&netlib::BaseServer_OnAsyncRequest_cb::getClassRtti>,
        &record<&netlib::BaseServer_OnIdle_cb::getClassRtti>,
        &record<&netlib::Service_DoService_cb::getClassRtti>,
        // nmsclib
        &record<&nmsclib::Record::getClassRtti>,
        &record<&nmsclib::RecordArray::getClassRtti>,
        &record<&nmsclib::ServerProxy::getClassRtti>,
        &record<&nmsclib::XException::getClassRtti>,
        &record<&nmsclib::XCantConnectLocal::getClassRtti>,
        &record<&nmsclib::XCantConnectByName::getClassRtti>,
        &record<&nmsclib::XCantRegisterRecord::getClassRtti>,
        &record<&nmsclib::XCantDelete::getClassRtti>,
        &record<&nmsclib::XCantQuery::getClassRtti>,
        &record<&nmsclib::XCantShutdown::getClassRtti>,
        &record<&nmsclib::XCantGetVersion::getClassRtti>,
        // proclib
        &record<&proclib::Process::getClassRtti>,
        &record<&proclib::Event::getClassRtti>,
        &record<&proclib::XException::getClassRtti>,
        &record<&proclib::cipGetRtti_CreateError>,
        &record<&proclib::XCreate::getClassRtti>,
        &record<&proclib::XProcess::getClassRtti>,
        &record<&proclib::cipGetRtti_ProcessStatus>,
        &record<&proclib::InterruptEvent::getClassRtti>,
        // reglib
        &record<&reglib::Key::getClassRtti>,
        &record<&reglib::Registry::getClassRtti>,
        &record<&reglib::XNameInvalid::getClassRtti>,
        &record<&reglib::XKeyClosed::getClassRtti>,
        &record<&reglib::XAccess::getClassRtti>,
        // rshlib
        &record<&rshlib::Process::getClassRtti>,
        &record<&rshlib::Event::getClassRtti>,
        &record<&rshlib::cipGetRtti_Error>,
        &record<&rshlib::XException::getClassRtti>,
        &record<&rshlib::XProcess::getClassRtti>,
        &record<&rshlib::XServer::getClassRtti>,
        &record<&rshlib::XConnection::getClassRtti>,
        &record<&rshlib::Server::getClassRtti>,
        &record<&rshlib::ServerEvent::getClassRtti>,
        &record<&rshlib::Connection::getClassRtti>,
        // syslib
        &record<&syslib::XException::getClassRtti>,
        &record<&syslib::XCantGetHostName::getClassRtti>,
        &record<&syslib::XCantGetUserName::getClassRtti>,
        &record<&syslib::XCantPutEnv::getClassRtti>,
        // timelib
        &record<&timelib::Time::getClassRtti>,
        &record<&timelib::XException::getClassRtti>,
        &record<&timelib::XInvalTimeString::getClassRtti>,
        &record<&timelib::XCantMakeTime::getClassRtti>,
        &record<&timelib::XCantMakeTimeString::getClassRtti>,
    };
    for (auto get : records)
        get();
}
