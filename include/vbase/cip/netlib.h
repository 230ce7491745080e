/// \file
/// The network library: addresses, servers, services, their events and exception, and the stream
/// over a socket. Other modules implement the classes; here each has its record and one accessor
/// per attribute of the record, so that the object model can find, test, cast and read its objects.
/// None is reference counted.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/eventlib.h"
#include "vbase/cip/iolib.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>

class xrttienum;

namespace netlib {

enum ServerLoopAction : int32_t { netServerContinue = 0, netServerTerminate = 1, netSpawnAsyncServer = 2 };
enum Error : int32_t {
    netNameServiceProblem = 0,
    netInvalidAddress = 1,
    netServerNotFound = 2,
    netConnectionRefused = 3
};
/// The enumeration records "netlib::ServerLoopAction" and "netlib::Error".
VB_API xrttienum* cipGetRtti_ServerLoopAction();
VB_API xrttienum* cipGetRtti_Error();

/// A failure of the network library: its error and message.
class VB_API XException : public virtual xthrowable {
    CIP_DECLARE_CLASS(XException);

public:
    XException(Error error, xstring msg) : error_(error), msg_(msg) {}
    Error getError() const { return error_; }
    xstring getMsg() const { return msg_; }

private:
    Error error_;
    xstring msg_;
};

/// The address of a server: host, port and server name.
class VB_API Address : public virtual xobject {
    CIP_DECLARE_CLASS(Address);

public:
    Address(xstring host, int32_t port, xstring server) : host_(host), server_(server), port_(port) {}
    xstring getHostName() const { return host_; }
    int32_t getPortN() const { return port_; }
    xstring getServerName() const { return server_; }

private:
    xstring host_, server_;
    int32_t port_;
};

/// A server: its port, name and the time slice of its loop.
class VB_API BaseServer : public virtual xobject {
    CIP_DECLARE_CLASS(BaseServer);

public:
    BaseServer(int32_t port, xstring server, double timeSlice)
        : server_(server), timeSlice_(timeSlice), port_(port) {}
    int32_t getPortN() const { return port_; }
    xstring getServerName() const { return server_; }
    double getTimeSlice() const { return timeSlice_; }

private:
    xstring server_;
    double timeSlice_;
    int32_t port_;
};

/// A server with a version.
class VB_API Server : public BaseServer {
    CIP_DECLARE_CLASS(Server);

public:
    Server(int32_t port, xstring server, double timeSlice, xstring version)
        : BaseServer(port, server, timeSlice), version_(version) {}
    xstring getVersion() const { return version_; }

private:
    xstring version_;
};

/// An event of a server.
class VB_API Event : public eventlib::Event {
    CIP_DECLARE_CLASS(Event);

public:
    explicit Event(BaseServer* server) : server_(server) {}
    BaseServer* getServer() const { return server_; }

private:
    BaseServer* server_;
};

/// A stream over a socket.
class VB_API SocketStream : public iolib::Stream {
    CIP_DECLARE_CLASS(SocketStream);
};

/// A service of a server.
class VB_API Service : public virtual xobject {
    CIP_DECLARE_CLASS(Service);
};

/// The callbacks of a server's requests and idle time, and of a service.
class VB_API BaseServer_OnRequest_cb : public virtual xobject {
    CIP_DECLARE_CLASS(BaseServer_OnRequest_cb);
};
class VB_API BaseServer_OnAsyncRequest_cb : public virtual xobject {
    CIP_DECLARE_CLASS(BaseServer_OnAsyncRequest_cb);
};
class VB_API BaseServer_OnIdle_cb : public virtual xobject {
    CIP_DECLARE_CLASS(BaseServer_OnIdle_cb);
};
class VB_API Service_DoService_cb : public virtual xobject {
    CIP_DECLARE_CLASS(Service_DoService_cb);
};

} // namespace netlib
