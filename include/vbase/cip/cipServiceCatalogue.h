/// \file
/// The remaining classes and enumerations of the eleven service libraries whose type records this
/// library carries. Most of these classes are implemented by other modules; here each has only its
/// record (through the class pattern) and one accessor per attribute of the record, so that the
/// object model can find, test, cast and read their objects. None is reference counted except the
/// `filelib` exceptions.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/cipServiceLibs.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/iolibSerializer.h"
#include "vbase/cip/iolibStream.h"
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>
#include <vector>

// Gives C++ bodies to the objects behind the type records, so that a record's reader can cast an
// xobject pointer to its class, call a const accessor and wrap the result in an xany. Data enters
// through the constructors and has no setters; only the sequences, which grow by append, and the
// dictionary inside a name-service record change later. Strings are returned by value, while
// related objects are mostly kept as bare pointers that the caller must keep alive. Names such as
// XException, Event and Error recur in several namespaces as distinct types, so a handler or cast
// for one does not accept another.
class xrttienum;

/// Raises the index error of a sequence of objects: negative, or at or past the end.
VB_API void cipCheckObjectSeqIndex(xobject* sequence, int index, int size);

/// A growable sequence of objects of class T, each held by a counted handle.
template <class T> class cipObjectSequence : public virtual xobject {
public:
    // The vector's unsigned count is narrowed to int, so that the index check can compare it with
    // a signed index.
    int size() const { return static_cast<int>(items_.size()); }
    /// Element i; a negative index or one at or past the end raises the sequence's index error.
    T* get(int index) {
        // This must run before the element is read, because the vector does not check its index
        // and -1 would become a huge size_t. With three items, indices 0 to 2 pass, while -1 and 3
        // leave by exception.
        cipCheckObjectSeqIndex(this, index, size());
        // The caller gets a bare pointer and the sequence keeps its handle. Code that needs the
        // object for longer than the sequence lives must take a handle of its own.
        return items_[static_cast<size_t>(index)].get();
    }
    // The handle is built in place from the pointer. Appending the same object twice gives two
    // elements, each with its own handle. When the vector grows it relocates the handles and not
    // the objects, so pointers given out by get stay valid.
    void append(T* item) { items_.emplace_back(item); }

private:
    // Destroying the sequence destroys these handles, which gives up one hold per element.
    std::vector<xrchandle<T>> items_;
};

/// Declares a class that has a record and nothing else.
#define CIP_PLAIN_CLASS(Self, ...)                                                                           \
    class VB_API Self : __VA_ARGS__ {                                                                        \
        CIP_DECLARE_CLASS(Self);                                                                             \
    }

namespace eventlib {
/// A sequence of events.
class VB_API EventArray : public cipObjectSequence<Event> {
    // The template declares no record of its own, so each concrete sequence adds the pattern here.
    // That also gives the index check a typed object, since it receives the sequence as an
    // xobject.
    CIP_DECLARE_CLASS(EventArray);
};
} // namespace eventlib

namespace filelib {

// An enumeration's record description lists value names without numbers, so a name's position
// stands for its value. The enumerators here and in the enumerations below therefore count up from
// 0 without gaps, and a new one must go into both lists at the same place.
enum OpMode : int32_t { fsRecursive = 0, fsSimple = 1 };
enum SoftLinkCopyMode : int32_t { fsNewLink = 0, fsExpand = 1, fsIgnore = 2 };
enum RecursiveCopyMode : int32_t { fsForceNew = 0, fsMerge = 1, fsReplace = 2 };
// Each getter returns one shared record, made on the first call. An enumeration attribute also
// passes its getter to the reader, so the resulting xany carries the enumeration's record and not
// just a plain integer.
VB_API xrttienum* cipGetRtti_OpMode();
VB_API xrttienum* cipGetRtti_SoftLinkCopyMode();
VB_API xrttienum* cipGetRtti_RecursiveCopyMode();

/// The root of the file library's exceptions: the path concerned (reference counted).
class VB_API XException : public virtual xthrowable, public virtual cipXExternFunc {
    // Both bases are virtual, so a class that reaches them by several paths still has one copy of
    // each.
    CIP_DECLARE_CLASS(XException);

public:
    // The default argument lets a further derived class leave this virtual base out of its
    // initializer list; the path is then empty.
    explicit XException(xstring path = xstring()) : path_(path) {}
    // Being virtual, this can be overridden, and the record's reader sees the override too,
    // because a call through a pointer to a virtual member still dispatches on the object's real
    // class.
    virtual xstring getPath() const { return path_; }

private:
    xstring path_;
};

// The base is virtual, so the most derived class constructs it. XDiskFull passes its path on when
// it is itself the complete object, but a class derived from XDiskFull must name XException in its
// own initializer list, or the path given to XDiskFull is ignored.
#define FILELIB_EXCEPTION(Self)                                                                              \
    class VB_API Self : public virtual XException {                                                          \
        CIP_DECLARE_CLASS(Self);                                                                             \
                                                                                                             \
    public:                                                                                                  \
        explicit Self(xstring path = xstring()) : XException(path) {}                                        \
    }
// The kinds differ only in their type and record, so a handler tells them apart by type and reads
// the path through the common root.
FILELIB_EXCEPTION(XIOError);
FILELIB_EXCEPTION(XQuotaExhausted);
FILELIB_EXCEPTION(XDiskFull);
FILELIB_EXCEPTION(XInvalidName);
FILELIB_EXCEPTION(XInvalidPath);
FILELIB_EXCEPTION(XDoesNotExist);
FILELIB_EXCEPTION(XFileExists);
FILELIB_EXCEPTION(XLinksNotSupported);
FILELIB_EXCEPTION(XNoPermission);
FILELIB_EXCEPTION(XSignal);
FILELIB_EXCEPTION(XOther);
#undef FILELIB_EXCEPTION

/// Builds the file library's records in their order when constructed (once, at load).
struct VB_API cipFilelibTypeRegistrar {
    // The type has no data: an object of it exists only for the work of its constructor. The
    // getters keep their records once built, so one that was already called simply returns its
    // record here.
    cipFilelibTypeRegistrar();
};

} // namespace filelib

namespace iolib {

// The values are implicitly convertible to int32_t, but the record's reader casts them explicitly
// and attaches the enumeration's record.
enum EventType : int32_t { ioInputPending = 0, ioOutputPending = 1 };
VB_API xrttienum* cipGetRtti_EventType();
VB_API xrttienum* cipGetRtti_TryCode();
VB_API xrttienum* cipGetRtti_OpenMode();
VB_API xrttienum* cipGetRtti_Direction();

/// An input or output event of a stream.
class VB_API Event : public eventlib::Event {
    // The base has to be written as eventlib::Event, because plain Event inside this namespace
    // means this class.
    CIP_DECLARE_CLASS(Event);

public:
    // The stream is stored as a bare pointer and not held, so it must outlive the event or at
    // least the last use of getStream.
    Event(Stream* stream, EventType type) : stream_(stream), type_(type) {}
    Stream* getStream() const { return stream_; }
    EventType getType() const { return type_; }

private:
    Stream* stream_;
    EventType type_;
};

/// A stream over a pipe (made by other modules).
CIP_PLAIN_CLASS(PipeStream, public Stream);
/// A pipe (made by other modules).
CIP_PLAIN_CLASS(Pipe, public virtual xobject);

} // namespace iolib

namespace timelib {

/// The root of the time library's exceptions (not reference counted, unlike its base).
CIP_PLAIN_CLASS(XException, public virtual xthrowable, public virtual cipXExternFunc);

// Both strings are kept as members, so a handler can still read them after the code that raised
// the exception has unwound.
class VB_API XInvalTimeString : public virtual XException {
    CIP_DECLARE_CLASS(XInvalTimeString);

public:
    XInvalTimeString(xstring invalString, xstring format) : invalString_(invalString), format_(format) {}
    xstring getInvalString() const { return invalString_; }
    xstring getFormat() const { return format_; }

private:
    xstring invalString_, format_;
};

// Carries the six parts of a time exactly as they were passed, without a range check, so a month
// of 13 is reported as 13.
class VB_API XCantMakeTime : public virtual XException {
    CIP_DECLARE_CLASS(XCantMakeTime);

public:
    // The argument order fixes the array positions that the accessors read: the year goes to
    // f_[0], the day to f_[2] and the second to f_[5]. Reordering one side without the other would
    // silently swap the values.
    XCantMakeTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
        : f_{year, month, day, hour, minute, second} {}
    int32_t getYear() const { return f_[0]; }
    int32_t getMonth() const { return f_[1]; }
    int32_t getDayOfMonth() const { return f_[2]; }
    int32_t getHour() const { return f_[3]; }
    int32_t getMinute() const { return f_[4]; }
    int32_t getSecond() const { return f_[5]; }

private:
    int32_t f_[6];
};

class VB_API XCantMakeTimeString : public virtual XException {
    CIP_DECLARE_CLASS(XCantMakeTimeString);

public:
    // The format is kept as a string member but the time only as a pointer, so the Time object
    // must still exist when a handler calls getTime.
    XCantMakeTimeString(Time* time, xstring format) : time_(time), format_(format) {}
    Time* getTime() const { return time_; }
    xstring getFormat() const { return format_; }

private:
    Time* time_;
    xstring format_;
};

} // namespace timelib

namespace netlib {

enum ServerLoopAction : int32_t { netServerContinue = 0, netServerTerminate = 1, netSpawnAsyncServer = 2 };
// This type is separate from the Error of rshlib, and equal numbers mean different things: 1 is
// netInvalidAddress here and rshNoNameService there.
enum Error : int32_t {
    netNameServiceProblem = 0,
    netInvalidAddress = 1,
    netServerNotFound = 2,
    netConnectionRefused = 3
};
VB_API xrttienum* cipGetRtti_ServerLoopAction();
VB_API xrttienum* cipGetRtti_Error();

// There is no default constructor, so a class that derives virtually from this one must pass the
// error and message itself.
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

class VB_API Address : public virtual xobject {
    CIP_DECLARE_CLASS(Address);

public:
    // The initializers follow the order of the members, not that of the parameters. Each reads
    // only its own parameter, so the order does not affect the values.
    Address(xstring host, int32_t port, xstring server) : host_(host), server_(server), port_(port) {}
    xstring getHostName() const { return host_; }
    int32_t getPortN() const { return port_; }
    xstring getServerName() const { return server_; }

private:
    xstring host_, server_;
    int32_t port_;
};

// Holds the attributes common to servers and does no networking here: constructing one opens
// nothing and only stores the values.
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

// The base is not virtual, so this constructor always initializes it, even when a further class
// derives from Server. A Server can be passed wherever a BaseServer pointer is expected, as in the
// event below.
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
    // A null server is accepted and stored; the record's reader turns a null object pointer into
    // nil.
    explicit Event(BaseServer* server) : server_(server) {}
    BaseServer* getServer() const { return server_; }

private:
    BaseServer* server_;
};

// The classes in this group add no data or accessors, so through them an object can only be
// identified and cast.
CIP_PLAIN_CLASS(SocketStream, public iolib::Stream);
CIP_PLAIN_CLASS(Service, public virtual xobject);
CIP_PLAIN_CLASS(BaseServer_OnRequest_cb, public virtual xobject);
CIP_PLAIN_CLASS(BaseServer_OnAsyncRequest_cb, public virtual xobject);
CIP_PLAIN_CLASS(BaseServer_OnIdle_cb, public virtual xobject);
CIP_PLAIN_CLASS(Service_DoService_cb, public virtual xobject);

} // namespace netlib

namespace nmsclib {

/// A name-service record: its fields, a string dictionary kept inside the record.
class VB_API Record : public virtual xobject {
    CIP_DECLARE_CLASS(Record);

public:
    // The constructor is defined in a source file and takes no fields; entries are reached through
    // the dictionary that getFields returns.
    Record();
    // The handle is copied but the dictionary is not, so changes made through the result show in
    // this record, although the method is const. The handle also keeps the dictionary alive after
    // the record is gone.
    xrchandle<xstringdictionary> getFields() const { return fields_; }

private:
    xrchandle<xstringdictionary> fields_;
};

/// A sequence of name-service records.
class VB_API RecordArray : public cipObjectSequence<Record> {
    CIP_DECLARE_CLASS(RecordArray);
};

CIP_PLAIN_CLASS(ServerProxy, public virtual xobject);
// The bases contain a comma, which works because the macro takes them as variable arguments. This
// class must come before the exceptions below, which need it complete as a base.
CIP_PLAIN_CLASS(XException, public virtual xthrowable, public virtual cipXExternFunc);
CIP_PLAIN_CLASS(XCantConnectLocal, public virtual XException);
CIP_PLAIN_CLASS(XCantShutdown, public virtual XException);
CIP_PLAIN_CLASS(XCantGetVersion, public virtual XException);

// The initializer list leaves out the virtual base, which has no data and is default constructed.
class VB_API XCantConnectByName : public virtual XException {
    CIP_DECLARE_CLASS(XCantConnectByName);

public:
    explicit XCantConnectByName(xstring server) : server_(server) {}
    xstring getServerName() const { return server_; }

private:
    xstring server_;
};

/// A failed request with the record it carried (not attached).
#define NMSCLIB_RECORD_EXCEPTION(Self, Attr)                                                                 \
    class VB_API Self : public virtual XException {                                                          \
        CIP_DECLARE_CLASS(Self);                                                                             \
                                                                                                             \
    public:                                                                                                  \
        explicit Self(Record* record) : record_(record) {}                                                   \
        Record* get##Attr() const { return record_; }                                                        \
                                                                                                             \
    private:                                                                                                 \
        Record* record_;                                                                                     \
    }
// The second argument is pasted into the accessor's name: this class gets getRecord, while the two
// below get getTemplate for the same kind of pointer. The record is not held, so it must outlive
// the exception's use.
NMSCLIB_RECORD_EXCEPTION(XCantRegisterRecord, Record);
NMSCLIB_RECORD_EXCEPTION(XCantDelete, Template);
NMSCLIB_RECORD_EXCEPTION(XCantQuery, Template);
#undef NMSCLIB_RECORD_EXCEPTION

} // namespace nmsclib

namespace proclib {

// Only the first value is written out and the rest follow by one, so pcFileNotFound is 4 and
// pcBadProcessId is 8. Inserting a name in the middle would renumber those after it.
// rshlib::XProcess reports these values too.
enum CreateError : int32_t {
    pcBadIn = 0,
    pcBadOut,
    pcBadErr,
    pcTooLongArgs,
    pcFileNotFound,
    pcCantExecute,
    pcNoMemory,
    pcBadWorkDir,
    pcBadProcessId
};
enum ProcessStatus : int32_t { pcUninit = 0, pcRunning = 1, pcExited = 2 };
VB_API xrttienum* cipGetRtti_CreateError();
VB_API xrttienum* cipGetRtti_ProcessStatus();

// Stores only the number it was given; creating or destroying the object does not start or end a
// process.
class VB_API Process : public virtual xobject {
    CIP_DECLARE_CLASS(Process);

public:
    explicit Process(int32_t id) : id_(id) {}
    int32_t getId() const { return id_; }

private:
    int32_t id_;
};

class VB_API Event : public eventlib::Event {
    CIP_DECLARE_CLASS(Event);

public:
    explicit Event(Process* process) : process_(process) {}
    Process* getProcess() const { return process_; }

private:
    Process* process_;
};

CIP_PLAIN_CLASS(InterruptEvent, public eventlib::Event);

class VB_API XException : public virtual xthrowable {
    CIP_DECLARE_CLASS(XException);

public:
    explicit XException(xstring msg = xstring()) : msg_(msg) {}
    xstring getMsg() const { return msg_; }

private:
    xstring msg_;
};

class VB_API XCreate : public virtual XException {
    CIP_DECLARE_CLASS(XCreate);

public:
    // The message goes to the virtual base and only the error is kept here. A class derived from
    // XCreate must pass the message to XException itself, or it will be empty.
    XCreate(CreateError error, xstring msg) : XException(msg), error_(error) {}
    CreateError getError() const { return error_; }

private:
    CreateError error_;
};

class VB_API XProcess : public virtual XException {
    CIP_DECLARE_CLASS(XProcess);

public:
    // The process is kept as a bare pointer, so it has to stay alive until the handler has
    // finished with it.
    XProcess(Process* process, xstring msg) : XException(msg), process_(process) {}
    Process* getProcess() const { return process_; }

private:
    Process* process_;
};

} // namespace proclib

namespace reglib {

CIP_PLAIN_CLASS(Key, public virtual xobject);
// Registry is also a Key, so a pointer to it converts to Key without a cast.
CIP_PLAIN_CLASS(Registry, public Key);
// The two exceptions here and XNameInvalid derive from xthrowable directly. This namespace has no
// common root, so a handler for all three must catch xthrowable.
CIP_PLAIN_CLASS(XKeyClosed, public virtual xthrowable);
CIP_PLAIN_CLASS(XAccess, public virtual xthrowable);

class VB_API XNameInvalid : public virtual xthrowable {
    CIP_DECLARE_CLASS(XNameInvalid);

public:
    explicit XNameInvalid(xstring name) : name_(name) {}
    xstring getName() const { return name_; }

private:
    xstring name_;
};

} // namespace reglib

namespace rshlib {

enum Error : int32_t {
    rshNoDaemon = 0,
    rshNoNameService,
    rshNoPermission,
    rshProtocolMismatch,
    rshDaemonError
};
VB_API xrttienum* cipGetRtti_Error();

CIP_PLAIN_CLASS(Server, public virtual xobject);

class VB_API ServerEvent : public eventlib::Event {
    CIP_DECLARE_CLASS(ServerEvent);

public:
    explicit ServerEvent(Server* server) : server_(server) {}
    Server* getServer() const { return server_; }

private:
    Server* server_;
};

class VB_API Connection : public virtual xobject {
    CIP_DECLARE_CLASS(Connection);

public:
    Connection(xstring user, xstring host) : user_(user), host_(host) {}
    xstring getUser() const { return user_; }
    xstring getHost() const { return host_; }

private:
    xstring user_, host_;
};

class VB_API Event : public eventlib::Event {
    CIP_DECLARE_CLASS(Event);

public:
    explicit Event(Process* process) : process_(process) {}
    Process* getProcess() const { return process_; }

private:
    Process* process_;
};

class VB_API XException : public virtual xthrowable {
    CIP_DECLARE_CLASS(XException);

public:
    // Without arguments the error is rshDaemonError, not the value 0, which would be rshNoDaemon.
    // XServer and XConnection, which have no constructor of their own, get this default and an
    // empty message.
    explicit XException(Error error = rshDaemonError, xstring msg = xstring()) : error_(error), msg_(msg) {}
    Error getError() const { return error_; }
    xstring getMsg() const { return msg_; }

private:
    Error error_;
    xstring msg_;
};

class VB_API XProcess : public virtual XException {
    CIP_DECLARE_CLASS(XProcess);

public:
    // Two separate codes are carried: the error goes to the virtual base and the process creation
    // code stays here. Their numbers overlap, so each has to be read with its own enumeration.
    XProcess(Error error, proclib::CreateError createError, xstring msg)
        : XException(error, msg), createError_(createError) {}
    proclib::CreateError getCreateError() const { return createError_; }

private:
    proclib::CreateError createError_;
};

CIP_PLAIN_CLASS(XServer, public virtual XException);
CIP_PLAIN_CLASS(XConnection, public virtual XException);

} // namespace rshlib

namespace syslib {

// The root has no data, so its subclasses need not mention it when they are constructed. Catching
// it covers the three exceptions below but none from the other namespaces.
CIP_PLAIN_CLASS(XException, public virtual xthrowable, public virtual cipXExternFunc);
CIP_PLAIN_CLASS(XCantGetHostName, public virtual XException);
CIP_PLAIN_CLASS(XCantGetUserName, public virtual XException);

class VB_API XCantPutEnv : public virtual XException {
    CIP_DECLARE_CLASS(XCantPutEnv);

public:
    // Only the string passed in is kept; the constructor does not touch the environment.
    explicit XCantPutEnv(xstring var) : var_(var) {}
    xstring getVar() const { return var_; }

private:
    xstring var_;
};

} // namespace syslib
