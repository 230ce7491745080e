// Wrap and unwrap functions between kernel objects and their twins.
#include "vbase/journal/kkWrap.h"

#include "vbase/cip/xrtti.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/kernelapi/kkImplRoot.h"

namespace {

/// What the twin behind this root holds; empty when the root is no twin.
xrcunihandle<xobject> heldBy(kkImplRoot* root) {
    if (!root || !root->IsAWrapper() || !root->GetJournalBase()) return {};
    return root->GetJournalBase()->GetWrapped();
}

} // namespace

xrcunihandle<xobject> WrapCommon(KCommon* object) {
    if (!object) return {};
    kkImplRoot* root = object->_CastToImpl();
    if (!root) return {};
    if (root->IsAWrapper()) return xrcunihandle<xobject>(static_cast<xobject*>(object));
    return xrcunihandle<xobject>(root->GetWrapper());
}

xrcunihandle<xobject> WrapCommon(KCCommon*) {
    return {};
}

xrcunihandle<xobject> UnwrapCommon(KCommon* object) {
    return object ? heldBy(object->_CastToImpl()) : xrcunihandle<xobject>();
}

xrcunihandle<xobject> UnwrapCommon(KCCommon*) {
    return {};
}

xrcunihandle<xobject> UnwrapCommon(KXException* object) {
    return object ? heldBy(object->_CastToImpl()) : xrcunihandle<xobject>();
}

bool IsAWrapperImpl(KCommon* object) {
    kkImplRoot* root = object ? object->_CastToImpl() : nullptr;
    return root && root->IsAWrapper();
}

bool IsAWrapperImpl(KCCommon* object) {
    kkImplRoot* root = object ? object->_CastToImpl() : nullptr;
    return root && root->IsAWrapper();
}

bool IsAWrapperImpl(xobject* object) {
    if (cipIsNoObject(object)) return false;
    return xrttisequence::softcast(object->getRtti()) != nullptr;
}
