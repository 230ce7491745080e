// The implementation-side root: by itself an implementation without a twin.
#include "vbase/kernelapi/kkImplRoot.h"

bool kkImplRoot::IsAWrapper() const {
    return false;
}

xobject* kkImplRoot::GetWrapper() {
    return nullptr;
}

kkJournalBase* kkImplRoot::GetJournalBase() {
    return nullptr;
}

void kkImplRoot::ForgetWrapper(const xobject*) {}
