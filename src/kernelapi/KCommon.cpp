// Records and class pattern of the interface roots, and the object-state enumeration.
#include "vbase/kernelapi/KCommon.h"

#include "vbase/cip/xrtti.h"

namespace {
constexpr cipStructDesc kCommon = {"KCommon::Common", true, {}, {}};
constexpr cipStructDesc kCCommon = {"KCommon::CCommon", true, {}, {}};
constexpr cipStructDesc kCAction = {"KCommon::CAction", true, {&KCCommon::getClassRtti}, {}};
constexpr cipStructDesc kObj = {"KCommon::Obj", true, {&KCommon::getClassRtti}, {}};
constexpr cipEnumDesc kObjState = {"KCommon::ObjState",
                                   {"KSTATE_ACTIVE", "KSTATE_DORMANT", "KSTATE_DELETED"}};
} // namespace

KK_DEFINE_CLASS(KCommon, kCommon, xobject)
KK_DEFINE_CLASS(KCCommon, kCCommon, xobject)
KK_DEFINE_CLASS(KCAction, kCAction, KCCommon)
KK_DEFINE_CLASS(KObj, kObj, KCommon)

kkImplRoot* KCCommon::_CastToImpl() {
    return nullptr;
}

// The enumeration getter keeps the C linkage of its declaration.
CIP_DEFINE_ENUM(cipGetRtti_KObjState, kObjState)
