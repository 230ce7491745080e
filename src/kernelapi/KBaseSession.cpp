// Record and class pattern of the session interface.
#include "vbase/kernelapi/KBaseSession.h"

#include "vbase/cip/xrtti.h"

namespace {
constexpr cipStructDesc kBaseSession = {"KBaseSession::BaseSession", true, {&KCommon::getClassRtti}, {}};
} // namespace

KK_DEFINE_CLASS(KBaseSession, kBaseSession, KCommon)
