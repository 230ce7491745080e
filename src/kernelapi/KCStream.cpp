// Record and class pattern of the byte stream.
#include "vbase/kernelapi/KCStream.h"

#include "vbase/cip/xrtti.h"

namespace {
constexpr cipStructDesc kCStream = {"KIolib::CStream", true, {&KCCommon::getClassRtti}, {}};
} // namespace

KK_DEFINE_CLASS(KCStream, kCStream, KCCommon)
