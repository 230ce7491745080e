// Implementation roots of kernel objects and callback objects, and the object with a state.
// The twins that GetWrapper makes are journal classes: those GetWrapper bodies are in the journal's
// kkWrapperFactory.cpp, which sees both sides.
#include "vbase/kernelapi/KCommon_i.h"

#include "vbase/kernelapi/KXException.h"

KObjState KObj_i::GetObjState() {
    // A deleted object is never asked to update itself again.
    if (m_state != KSTATE_DELETED) UpdateObjState();
    return m_state;
}

void KObj_i::CheckActive() {
    KObj* self = this;
    if (self->GetObjState() != KSTATE_ACTIVE) ThrowInvalidState(xrchandle<KObj>(self));
}
