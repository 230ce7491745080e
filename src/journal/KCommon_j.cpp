// Twins of kernel objects and of callback objects.
#include "vbase/journal/KCommon_j.h"

#include "vbase/journal/kkJournaledCall.h"

namespace {

/// The implementation root of a held object, or null when it has none.
kkImplRoot* rootOfCommon(xobject* held) {
    KCommon* c = KCommon::softcast(held);
    return cipIsNoObject(c) ? nullptr : c->_CastToImpl();
}

kkImplRoot* rootOfCallback(xobject* held) {
    KCCommon* c = KCCommon::softcast(held);
    return cipIsNoObject(c) ? nullptr : c->_CastToImpl();
}

} // namespace

KCommon_j::KCommon_j(KCommon_i* implementation) {
    SetWrapped(static_cast<xobject*>(implementation));
}

KCommon_j::~KCommon_j() {
    // Clear the implementation's link, one level further when the held object is itself a twin.
    kkImplRoot* root = rootOfCommon(GetWrappedObject());
    if (root && root->IsAWrapper() && root->GetJournalBase())
        root = rootOfCommon(root->GetJournalBase()->GetWrappedObject());
    if (root) root->ForgetWrapper(static_cast<xobject*>(this));
}

bool KCommon_j::IsAWrapper() const {
    return true;
}

KCCommon_j::KCCommon_j(const xrcunihandle<xobject>& wrapped) {
    SetWrapped(wrapped.get());
}

KCCommon_j::~KCCommon_j() {
    // A kernel-implemented callback (a kernel stream) caches its twin like a kernel object does:
    // forget it here, or its next GetWrapper would hand out this dead twin.
    if (kkImplRoot* root = rootOfCallback(GetWrappedObject()))
        root->ForgetWrapper(static_cast<xobject*>(this));
}

bool KCCommon_j::IsAWrapper() const {
    return true;
}

KObjState KObj_j::GetObjState() {
    return kkJournaledCall("GetObjState", this, &KObj::GetObjState);
}
