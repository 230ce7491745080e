// Twins of the kernel's exceptions: plain forwarding to the wrapped exception.
#include "vbase/journal/KXException_j.h"

#include "vbase/journal/kkWrap.h"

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
    return KXKernelError::cast(GetWrappedObject())->GetErrorCode();
}

xrchandle<KObj> KXInvalidState_j::GetObj() {
    xrchandle<KObj> object = KXInvalidState::cast(GetWrappedObject())->GetObj();
    if (object.isNull()) return object;
    xrcunihandle<xobject> twin = WrapCommon(object.get());
    return xrchandle<KObj>(KObj::cast(twin.get()));
}

int KXInvalidArg_j::GetArgIndex() {
    return KXInvalidArg::cast(GetWrappedObject())->GetArgIndex();
}

int KXInvalidArg_j::GetErrorCode() {
    return KXInvalidArg::cast(GetWrappedObject())->GetErrorCode();
}
