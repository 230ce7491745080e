// The records of the system library's exceptions.
#include "vbase/cip/syslib.h"

#include "cip/cip_records.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"

namespace syslib {

// Describes the system library's exceptions to the runtime type system. They share the base
// XException, itself a cipXExternFunc, so one handler can cover them all; only XCantPutEnv carries
// data of its own, the variable concerned.
CIP_DEFINE_PLAIN(XException, "syslib::XException", &cipXExternFunc::getClassRtti, cipXExternFunc)
CIP_DEFINE_PLAIN(XCantGetHostName, "syslib::XCantGetHostName", &XException::getClassRtti, XException)
CIP_DEFINE_PLAIN(XCantGetUserName, "syslib::XCantGetUserName", &XException::getClassRtti, XException)
constexpr cipStructDesc kXCantPutEnv = {"syslib::XCantPutEnv",
                                        false,
                                        {&XException::getClassRtti},
                                        {CIP_ATTR(XCantPutEnv, "Var", cipGetRtti_string, 0, getVar)}};
CIP_DEFINE_CLASS(XCantPutEnv, kXCantPutEnv, XException)

} // namespace syslib
