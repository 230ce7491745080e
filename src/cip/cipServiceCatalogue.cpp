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
// Gives the filelib group the shape of the other table entries, a function without arguments or
// result, so that cipRegisterServiceRecords can call it at the group's place in the order. The
// other entries each name one record getter, while this one stands for a whole library whose
// registrar does the work in its constructor.
void filelibGroup() {
    // Being local to the function, the registrar is constructed when control first reaches this
    // line and not at some point among the program's other static objects. The language runs that
    // constructor once, so a repeated call of filelibGroup passes over it. Moved to namespace
    // scope, it would run outside the order that the table sets.
    static filelib::cipFilelibTypeRegistrar registrar; // builds the group on the first (load-time) call
}
} // namespace

// Walks a fixed table of builder functions from top to bottom, so the position of an entry is the
// position of its request. The getter's address is a template argument of cipBuildRecord, which
// makes each entry a plain function pointer of one common type, although the getters are static
// members for some records and free functions for others. A new record needs its own line inside
// its library's block, at the place where it belongs in that library's order. A record reached
// earlier through another one keeps its line, since the second request does no harm.
void cipRegisterServiceRecords() {
    // Library by library, in each library's order; a record named by another one is made with it,
    // and a second request finds it built.
    void (*const records[])() = {
        // eventlib
        &cipBuildRecord<&eventlib::Event::getClassRtti>,
        &cipBuildRecord<&eventlib::EventArray::getClassRtti>,
        // filelib
        &filelibGroup,
        // iolib
        &cipBuildRecord<&iolib::cipGetRtti_EventType>,
        &cipBuildRecord<&iolib::Stream::getClassRtti>,
        &cipBuildRecord<&iolib::Event::getClassRtti>,
        &cipBuildRecord<&iolib::Serializer::getClassRtti>,
        &cipBuildRecord<&iolib::cipGetRtti_TryCode>,
        &cipBuildRecord<&iolib::cipGetRtti_Error>,
        &cipBuildRecord<&iolib::XStream::getClassRtti>,
        &cipBuildRecord<&iolib::cipGetRtti_OpenMode>,
        &cipBuildRecord<&iolib::cipGetRtti_Direction>,
        &cipBuildRecord<&iolib::FileStream::getClassRtti>,
        &cipBuildRecord<&iolib::PipeStream::getClassRtti>,
        &cipBuildRecord<&iolib::Pipe::getClassRtti>,
        &cipBuildRecord<&iolib::StringStream::getClassRtti>,
        // monlib
        &cipBuildRecord<&monlib::Param::getClassRtti>,
        &cipBuildRecord<&monlib::IntParam::getClassRtti>,
        &cipBuildRecord<&monlib::BoolParam::getClassRtti>,
        &cipBuildRecord<&monlib::RealParam::getClassRtti>,
        &cipBuildRecord<&monlib::StringParam::getClassRtti>,
        &cipBuildRecord<&monlib::ParamDict::getClassRtti>,
        &cipBuildRecord<&monlib::File::getClassRtti>,
        // netlib
        &cipBuildRecord<&netlib::cipGetRtti_ServerLoopAction>,
        &cipBuildRecord<&netlib::cipGetRtti_Error>,
        &cipBuildRecord<&netlib::XException::getClassRtti>,
        &cipBuildRecord<&netlib::Address::getClassRtti>,
        &cipBuildRecord<&netlib::SocketStream::getClassRtti>,
        &cipBuildRecord<&netlib::BaseServer::getClassRtti>,
        &cipBuildRecord<&netlib::Event::getClassRtti>,
        &cipBuildRecord<&netlib::Server::getClassRtti>,
        &cipBuildRecord<&netlib::Service::getClassRtti>,
        &cipBuildRecord<&netlib::BaseServer_OnRequest_cb::getClassRtti>,
        &cipBuildRecord<&netlib::BaseServer_OnAsyncRequest_cb::getClassRtti>,
        &cipBuildRecord<&netlib::BaseServer_OnIdle_cb::getClassRtti>,
        &cipBuildRecord<&netlib::Service_DoService_cb::getClassRtti>,
        // nmsclib
        &cipBuildRecord<&nmsclib::Record::getClassRtti>,
        &cipBuildRecord<&nmsclib::RecordArray::getClassRtti>,
        &cipBuildRecord<&nmsclib::ServerProxy::getClassRtti>,
        &cipBuildRecord<&nmsclib::XException::getClassRtti>,
        &cipBuildRecord<&nmsclib::XCantConnectLocal::getClassRtti>,
        &cipBuildRecord<&nmsclib::XCantConnectByName::getClassRtti>,
        &cipBuildRecord<&nmsclib::XCantRegisterRecord::getClassRtti>,
        &cipBuildRecord<&nmsclib::XCantDelete::getClassRtti>,
        &cipBuildRecord<&nmsclib::XCantQuery::getClassRtti>,
        &cipBuildRecord<&nmsclib::XCantShutdown::getClassRtti>,
        &cipBuildRecord<&nmsclib::XCantGetVersion::getClassRtti>,
        // proclib
        &cipBuildRecord<&proclib::Process::getClassRtti>,
        &cipBuildRecord<&proclib::Event::getClassRtti>,
        &cipBuildRecord<&proclib::XException::getClassRtti>,
        &cipBuildRecord<&proclib::cipGetRtti_CreateError>,
        &cipBuildRecord<&proclib::XCreate::getClassRtti>,
        &cipBuildRecord<&proclib::XProcess::getClassRtti>,
        &cipBuildRecord<&proclib::cipGetRtti_ProcessStatus>,
        &cipBuildRecord<&proclib::InterruptEvent::getClassRtti>,
        // reglib
        &cipBuildRecord<&reglib::Key::getClassRtti>,
        &cipBuildRecord<&reglib::Registry::getClassRtti>,
        &cipBuildRecord<&reglib::XNameInvalid::getClassRtti>,
        &cipBuildRecord<&reglib::XKeyClosed::getClassRtti>,
        &cipBuildRecord<&reglib::XAccess::getClassRtti>,
        // rshlib
        &cipBuildRecord<&rshlib::Process::getClassRtti>,
        &cipBuildRecord<&rshlib::Event::getClassRtti>,
        &cipBuildRecord<&rshlib::cipGetRtti_Error>,
        &cipBuildRecord<&rshlib::XException::getClassRtti>,
        &cipBuildRecord<&rshlib::XProcess::getClassRtti>,
        &cipBuildRecord<&rshlib::XServer::getClassRtti>,
        &cipBuildRecord<&rshlib::XConnection::getClassRtti>,
        &cipBuildRecord<&rshlib::Server::getClassRtti>,
        &cipBuildRecord<&rshlib::ServerEvent::getClassRtti>,
        &cipBuildRecord<&rshlib::Connection::getClassRtti>,
        // syslib
        &cipBuildRecord<&syslib::XException::getClassRtti>,
        &cipBuildRecord<&syslib::XCantGetHostName::getClassRtti>,
        &cipBuildRecord<&syslib::XCantGetUserName::getClassRtti>,
        &cipBuildRecord<&syslib::XCantPutEnv::getClassRtti>,
        // timelib
        &cipBuildRecord<&timelib::Time::getClassRtti>,
        &cipBuildRecord<&timelib::XException::getClassRtti>,
        &cipBuildRecord<&timelib::XInvalTimeString::getClassRtti>,
        &cipBuildRecord<&timelib::XCantMakeTime::getClassRtti>,
        &cipBuildRecord<&timelib::XCantMakeTimeString::getClassRtti>,
    };
    // The calls run one after another in table order, and nothing is passed between them or
    // collected from them. No exception is caught here: one that leaves a builder ends the loop,
    // and the entries behind it are not requested. The table holds no null entry, so each pointer
    // is called without a check; an entry added to it must keep to that.
    for (auto get : records)
        get();
}
