/// \file
/// The system library's exceptions: host and user names that cannot be read, and environment
/// variables that cannot be set. Other modules raise them; here each has its record and one
/// accessor per attribute of the record. None is reference counted.
#pragma once

#include "vbase/cip/cipClass.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"

namespace syslib {

/// The root of the library's exceptions (not reference counted, unlike its base).
class VB_API XException : public virtual xthrowable, public virtual cipXExternFunc {
    CIP_DECLARE_CLASS(XException);
};

/// The host's name could not be read.
class VB_API XCantGetHostName : public virtual XException {
    CIP_DECLARE_CLASS(XCantGetHostName);
};

/// The user's name could not be read.
class VB_API XCantGetUserName : public virtual XException {
    CIP_DECLARE_CLASS(XCantGetUserName);
};

/// An environment variable that could not be set: its text.
class VB_API XCantPutEnv : public virtual XException {
    CIP_DECLARE_CLASS(XCantPutEnv);

public:
    explicit XCantPutEnv(xstring var) : var_(var) {}
    xstring getVar() const { return var_; }

private:
    xstring var_;
};

} // namespace syslib
