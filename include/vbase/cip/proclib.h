/// \file
/// The process library: processes, their events and the library's exceptions. Other modules
/// implement the classes; here each has its record and one accessor per attribute of the record.
/// None is reference counted.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/eventlib.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

#include <cstdint>

class xrttienum;

namespace proclib {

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
/// The enumeration records "proclib::CreateError" and "proclib::ProcessStatus".
VB_API xrttienum* cipGetRtti_CreateError();
VB_API xrttienum* cipGetRtti_ProcessStatus();

/// A process: its id.
class VB_API Process : public virtual xobject {
    CIP_DECLARE_CLASS(Process);

public:
    explicit Process(int32_t id) : id_(id) {}
    int32_t getId() const { return id_; }

private:
    int32_t id_;
};

/// An event of a process.
class VB_API Event : public eventlib::Event {
    CIP_DECLARE_CLASS(Event);

public:
    explicit Event(Process* process) : process_(process) {}
    Process* getProcess() const { return process_; }

private:
    Process* process_;
};

/// The event of an interrupt.
class VB_API InterruptEvent : public eventlib::Event {
    CIP_DECLARE_CLASS(InterruptEvent);
};

/// A failure of the process library, with its message.
class VB_API XException : public virtual xthrowable {
    CIP_DECLARE_CLASS(XException);

public:
    explicit XException(xstring msg = xstring()) : msg_(msg) {}
    xstring getMsg() const { return msg_; }

private:
    xstring msg_;
};

/// A process that could not be made, and why.
class VB_API XCreate : public virtual XException {
    CIP_DECLARE_CLASS(XCreate);

public:
    XCreate(CreateError error, xstring msg) : XException(msg), error_(error) {}
    CreateError getError() const { return error_; }

private:
    CreateError error_;
};

/// A failure of an operation on a process (not attached).
class VB_API XProcess : public virtual XException {
    CIP_DECLARE_CLASS(XProcess);

public:
    XProcess(Process* process, xstring msg) : XException(msg), process_(process) {}
    Process* getProcess() const { return process_; }

private:
    Process* process_;
};

} // namespace proclib
