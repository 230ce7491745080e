// Records and class pattern of the kernel's exceptions, their implementations and the throw
// functions.
#include "vbase/kernelapi/KXException.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/kernelapi/KXException_i.h"

namespace {
constexpr cipStructDesc kXException = {"KException::XException", true, {}, {}};
constexpr cipStructDesc kXKernelError = {
    "KException::XKernelError",
    true,
    {&KXException::getClassRtti},
    {CIP_ATTR(KXKernelError, "ErrorCode", cipGetRtti_int, 0, GetErrorCode)}};
constexpr cipStructDesc kXSimple = {"KException::XSimple", true, {&KXKernelError::getClassRtti}, {}};
constexpr cipStructDesc kXInvalidState = {"KException::XInvalidState",
                                          true,
                                          {&KXException::getClassRtti},
                                          {CIP_ATTR(KXInvalidState, "Obj", &cipRttiOf<KObj>, 0, GetObj)}};
constexpr cipStructDesc kXInvalidArg = {
    "KException::XInvalidArg",
    true,
    {&KXException::getClassRtti},
    {CIP_ATTR(KXInvalidArg, "ArgIndex", cipGetRtti_int, 0, GetArgIndex),
     CIP_ATTR(KXInvalidArg, "ErrorCode", cipGetRtti_int, 0, GetErrorCode)}};

/// Throws a new exception object: the handle gives it its first reference, `xthrow` one more for
/// the thrown pointer, and the handle lets go as the stack unwinds, so the catcher owns exactly one.
[[noreturn]] void throwNew(xthrowable* exception) {
    xrcunihandle<xthrowable> hold(exception);
    xthrow(hold);
}
} // namespace

KK_DEFINE_CLASS(KXException, kXException, xthrowable)
KK_DEFINE_CLASS(KXKernelError, kXKernelError, KXException)
KK_DEFINE_CLASS(KXSimple, kXSimple, KXException, KXKernelError)
KK_DEFINE_CLASS(KXInvalidState, kXInvalidState, KXException)
KK_DEFINE_CLASS(KXInvalidArg, kXInvalidArg, KXException)

void KXInvalidArg_i::Throw(int argIndex, int errorCode) {
    throwNew(new KXInvalidArg_i(argIndex, errorCode));
}

void KXInvalidState_i::Throw(xrchandle<KObj> object) {
    throwNew(new KXInvalidState_i(object));
}

void KXKernelError_i::Throw(int errorCode) {
    throwNew(new KXKernelError_i(errorCode));
}

extern "C" void ThrowInvalidArg(int argIndex, int errorCode) {
    KXInvalidArg_i::Throw(argIndex, errorCode);
}

extern "C" void ThrowKernelError(int errorCode) {
    KXKernelError_i::Throw(errorCode);
}

extern "C" void ThrowSimple(int errorCode) {
    throwNew(new KXSimple_i(errorCode));
}

void ThrowInvalidState(xrchandle<KObj> object) {
    KXInvalidState_i::Throw(object);
}
