// Twins of the kernel's exceptions: their getters are journaled calls on the wrapped exception.
#include "vbase/journal/KXException_j.h"

#include "vbase/journal/kkJournaledCall.h"

KXException_j::KXException_j(KXException_i* exception) {
    SetWrapped(static_cast<xobject*>(static_cast<xthrowable*>(exception)));
}

KXException_j::~KXException_j() {
    KXException* e = KXException::softcast(GetWrappedObject());
    if (!cipIsNoObject(e))
        if (kkImplRoot* root = e->_CastToImpl()) root->ForgetWrapper(static_cast<xobject*>(this));
}

bool KXException_j::IsAWrapper() const {
    return true;
}

int KXKernelError_j::GetErrorCode() {
    return kkJournaledCall("GetErrorCode", this, &KXKernelError::GetErrorCode);
}

xrchandle<KObj> KXInvalidState_j::GetObj() {
    // The object comes back as its twin, the same one the client holds.
    return kkJournaledCall("GetObj", this, &KXInvalidState::GetObj);
}

int KXInvalidArg_j::GetArgIndex() {
    return kkJournaledCall("GetArgIndex", this, &KXInvalidArg::GetArgIndex);
}

int KXInvalidArg_j::GetErrorCode() {
    return kkJournaledCall("GetErrorCode", this, &KXInvalidArg::GetErrorCode);
}
