// Records and class pattern of the interface roots, and the object-state enumeration.
#include "vbase/kernelapi/KCommon.h"

#include "vbase/cip/xrtti.h"

namespace {
constexpr cipStructSpec kCommon = {"KCommon::Common", true, {}, {}};
constexpr cipStructSpec kCCommon = {"KCommon::CCommon", true, {}, {}};
constexpr cipStructSpec kCAction = {"KCommon::CAction", true, {&KCCommon::getClassRtti}, {}};
constexpr cipStructSpec kObj = {"KCommon::Obj", true, {&KCommon::getClassRtti}, {}};
constexpr cipEnumSpec kObjState = {"KCommon::ObjState",
                                   {"KSTATE_ACTIVE", "KSTATE_DORMANT", "KSTATE_DELETED"}};
} // namespace

KK_DEFINE_CLASS(KCommon, kCommon, xobject)
KK_DEFINE_CLASS(KCCommon, kCCommon, xobject)
KK_DEFINE_CLASS(KCAction, kCAction, KCCommon)
KK_DEFINE_CLASS(KObj, kObj, KCommon)

kkImplRoot* KCCommon::_CastToImpl() {
    return nullptr;
}

extern "C" xrttienum* cipGetRtti_KObjState(void) {
    static xrttienum* slot = nullptr;
    return slot ? slot : cipMakeEnum(slot, kObjState);
}
