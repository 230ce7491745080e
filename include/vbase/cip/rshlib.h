/// \file
/// The remote-shell library: remote processes and their standard streams, servers, connections,
/// their events and the library's exceptions. Other modules make the objects; this library reads a
/// process's streams, and each class has its record and one accessor per attribute of the record.
/// None is reference counted.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/eventlib.h"
#include "vbase/cip/proclib.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>

class xrttienum;

namespace iolib {
class Stream;
}

namespace rshlib {

enum Error : int32_t {
    rshNoDaemon = 0,
    rshNoNameService,
    rshNoPermission,
    rshProtocolMismatch,
    rshDaemonError
};
/// The enumeration record "rshlib::Error".
VB_API xrttienum* cipGetRtti_Error();

/// Holds one standard stream of a process, or none.
struct StreamHolder {
    iolib::Stream* stream = nullptr;
};

/// A process of the remote-shell service; other modules make it and fill its holders.
class VB_API Process : public virtual xobject {
    CIP_DECLARE_CLASS(Process);

public:
    Process(bool valid, StreamHolder* in, StreamHolder* out, StreamHolder* err)
        : valid_(valid ? 1 : 0), holders_{in, out, err} {}

    /// The stream of the holder, or null; a process whose validity mark is clear is a broken
    /// invariant (fatal stop).
    iolib::Stream* getStdin() const { return stream(0); }
    iolib::Stream* getStdout() const { return stream(1); }
    iolib::Stream* getStderr() const { return stream(2); }

private:
    iolib::Stream* stream(int which) const;

    unsigned char valid_;
    StreamHolder* holders_[3];
};

/// An event of a remote process.
class VB_API Event : public eventlib::Event {
    CIP_DECLARE_CLASS(Event);

public:
    explicit Event(Process* process) : process_(process) {}
    Process* getProcess() const { return process_; }

private:
    Process* process_;
};

/// A remote-shell server.
class VB_API Server : public virtual xobject {
    CIP_DECLARE_CLASS(Server);
};

/// An event of a server.
class VB_API ServerEvent : public eventlib::Event {
    CIP_DECLARE_CLASS(ServerEvent);

public:
    explicit ServerEvent(Server* server) : server_(server) {}
    Server* getServer() const { return server_; }

private:
    Server* server_;
};

/// A connection of a user to a host.
class VB_API Connection : public virtual xobject {
    CIP_DECLARE_CLASS(Connection);

public:
    Connection(xstring user, xstring host) : user_(user), host_(host) {}
    xstring getUser() const { return user_; }
    xstring getHost() const { return host_; }

private:
    xstring user_, host_;
};

/// A failure of the remote-shell library: its error and message.
class VB_API XException : public virtual xthrowable {
    CIP_DECLARE_CLASS(XException);

public:
    explicit XException(Error error = rshDaemonError, xstring msg = xstring()) : error_(error), msg_(msg) {}
    Error getError() const { return error_; }
    xstring getMsg() const { return msg_; }

private:
    Error error_;
    xstring msg_;
};

/// A remote process that could not be made, and why.
class VB_API XProcess : public virtual XException {
    CIP_DECLARE_CLASS(XProcess);

public:
    XProcess(Error error, proclib::CreateError createError, xstring msg)
        : XException(error, msg), createError_(createError) {}
    proclib::CreateError getCreateError() const { return createError_; }

private:
    proclib::CreateError createError_;
};

/// A failure of a server.
class VB_API XServer : public virtual XException {
    CIP_DECLARE_CLASS(XServer);
};

/// A failure of a connection.
class VB_API XConnection : public virtual XException {
    CIP_DECLARE_CLASS(XConnection);
};

} // namespace rshlib
