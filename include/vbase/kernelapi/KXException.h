/// \file
/// The kernel's exceptions and the functions that throw them.
///
/// Every failure the kernel interface reports is one of these, thrown by `xthrow` as an `xthrowable*`
/// that carries one counted reference. A client catches `xthrowable*`, tells the class with
/// `isObjKindOf` or `softcast` (`KXException` for the whole family), reads its code, argument index
/// or object, and releases it with `xrcrelease`. The exceptions carry no message text. When the call
/// went through a journaling twin, the object caught is the exception's twin, with the same getters.
#pragma once

#include "vbase/cip/xobject.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/kkClass.h"

class kkImplRoot;

/// Root of the kernel's exceptions.
class VB_API KXException : public virtual xthrowable {
    KK_DECLARE_CLASS(KXException);

public:
    /// The implementation root of the exception (the twin itself for a twin).
    virtual kkImplRoot* _CastToImpl() = 0;
};

/// A failure of the kernel with an error code.
class VB_API KXKernelError : public virtual xthrowable, public virtual KXException {
    KK_DECLARE_CLASS(KXKernelError);

public:
    virtual int GetErrorCode() = 0;
};

/// A simple kernel error: a kernel error of the kernel's other modules.
class VB_API KXSimple : public virtual xthrowable, public virtual KXException, public virtual KXKernelError {
    KK_DECLARE_CLASS(KXSimple);
};

/// An operation on an object that is not active.
class VB_API KXInvalidState : public virtual xthrowable, public virtual KXException {
    KK_DECLARE_CLASS(KXInvalidState);

public:
    /// The object (a null handle when there was none).
    virtual xrchandle<KObj> GetObj() = 0;
};

/// A bad argument: its index, counted from 1, and an error code.
class VB_API KXInvalidArg : public virtual xthrowable, public virtual KXException {
    KK_DECLARE_CLASS(KXInvalidArg);

public:
    virtual int GetArgIndex() = 0;
    virtual int GetErrorCode() = 0;
};

VB_BEGIN_C
/// Throws a `KXInvalidArg` with the argument index (from 1) and the error code.
[[noreturn]] VB_API void ThrowInvalidArg(int argIndex, int errorCode);
/// Throws a `KXKernelError` with the error code.
[[noreturn]] VB_API void ThrowKernelError(int errorCode);
/// Throws a `KXSimple` with the error code.
[[noreturn]] VB_API void ThrowSimple(int errorCode);
VB_END_C

/// Throws a `KXInvalidState` that holds its own handle to the object (which may be null).
[[noreturn]] VB_API void ThrowInvalidState(xrchandle<KObj> object);
