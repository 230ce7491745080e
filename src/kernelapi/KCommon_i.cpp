// Implementation roots of kernel objects and callback objects, and the object with a state.
// The twins that GetWrapper makes are journal classes: those GetWrapper bodies are in the journal's
// kkWrapperFactory.cpp, which sees both sides.
#include "vbase/kernelapi/KCommon_i.h"

#include "vbase/kernelapi/KXException.h"

bool KCommon_i::IsAWrapper() const {
    return false;
}

xobject* KCommon_i::GetWrapper() {
    return m_wrapper;
}

void KCommon_i::ForgetWrapper(const xobject* twin) {
    if (m_wrapper == twin) m_wrapper = nullptr;
}

bool KCCommon_i::IsAWrapper() const {
    return false;
}

xobject* KCCommon_i::GetWrapper() {
    return m_wrapper;
}

void KCCommon_i::ForgetWrapper(const xobject* twin) {
    if (m_wrapper == twin) m_wrapper = nullptr;
}

KObjState KObj_i::GetObjState() {
    // A deleted object is never asked to update itself again.
    if (m_state != KSTATE_DELETED) UpdateObjState();
    return m_state;
}

void KObj_i::CheckActive() {
    KObj* self = this;
    if (self->GetObjState() != KSTATE_ACTIVE) ThrowInvalidState(xrchandle<KObj>(self));
}
