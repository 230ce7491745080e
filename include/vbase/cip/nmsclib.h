/// \file
/// The name-service client library: records of the name service, their sequences, the proxy of a
/// server and the library's exceptions. Other modules implement the classes; here each has its
/// record and one accessor per attribute of the record. None is reference counted.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xsequence.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

namespace nmsclib {

/// A name-service record: its fields, a string dictionary kept inside the record.
class VB_API Record : public virtual xobject {
    CIP_DECLARE_CLASS(Record);

public:
    Record();
    xrchandle<xstringdictionary> getFields() const { return fields_; }

private:
    xrchandle<xstringdictionary> fields_;
};

/// A sequence of name-service records.
class VB_API RecordArray : public cipObjectSequence<Record> {
    CIP_DECLARE_CLASS(RecordArray);
};

/// The client's proxy of a name server.
class VB_API ServerProxy : public virtual xobject {
    CIP_DECLARE_CLASS(ServerProxy);
};

/// The root of the library's exceptions (not reference counted, unlike its base).
class VB_API XException : public virtual xthrowable, public virtual cipXExternFunc {
    CIP_DECLARE_CLASS(XException);
};

/// No connection to the local name server.
class VB_API XCantConnectLocal : public virtual XException {
    CIP_DECLARE_CLASS(XCantConnectLocal);
};

/// The server could not be shut down.
class VB_API XCantShutdown : public virtual XException {
    CIP_DECLARE_CLASS(XCantShutdown);
};

/// The server's version could not be read.
class VB_API XCantGetVersion : public virtual XException {
    CIP_DECLARE_CLASS(XCantGetVersion);
};

/// No connection to the named server.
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
NMSCLIB_RECORD_EXCEPTION(XCantRegisterRecord, Record);
NMSCLIB_RECORD_EXCEPTION(XCantDelete, Template);
NMSCLIB_RECORD_EXCEPTION(XCantQuery, Template);
#undef NMSCLIB_RECORD_EXCEPTION

} // namespace nmsclib
