// The load-time registration of the eleven service libraries' records: library by library, each
// library's records in its order.
#include "cip/cip_records.h"

#include "vbase/cip/eventlib.h"
#include "vbase/cip/filelib.h"
#include "vbase/cip/iolib.h"
#include "vbase/cip/monlib.h"
#include "vbase/cip/netlib.h"
#include "vbase/cip/nmsclib.h"
#include "vbase/cip/proclib.h"
#include "vbase/cip/reglib.h"
#include "vbase/cip/rshlib.h"
#include "vbase/cip/syslib.h"
#include "vbase/cip/timelib.h"
#include "vbase/cip/xrtti.h"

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
