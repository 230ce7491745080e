// Where the kernel's implementations meet the journal: each implementation's GetWrapper makes its
// twin on the first call with a plain new and keeps it by an uncounted pointer, which the twin
// clears when it dies. The counted references are the twin's own and those of the handles that
// receive it.
#include "vbase/journal/KCommon_j.h"
#include "vbase/journal/KXException_j.h"
#include "vbase/kernelapi/KCommon_i.h"
#include "vbase/kernelapi/KXException_i.h"

// The twins' constructors are protected: only their implementation classes make them.
#define KK_MAKE_TWIN(Twin, Impl)                                                                             \
    if (!m_wrapper) m_wrapper = static_cast<xobject*>(new Twin(Impl));                                       \
    return m_wrapper

xobject* KObj_i::GetWrapper() {
    KK_MAKE_TWIN(KObj_j, this);
}

xobject* KXException_i::GetWrapper() {
    KK_MAKE_TWIN(KXException_j, this);
}

xobject* KXInvalidArg_i::GetWrapper() {
    KK_MAKE_TWIN(KXInvalidArg_j, this);
}

xobject* KXInvalidState_i::GetWrapper() {
    KK_MAKE_TWIN(KXInvalidState_j, this);
}

xobject* KXKernelError_i::GetWrapper() {
    KK_MAKE_TWIN(KXKernelError_j, this);
}

xobject* KXSimple_i::GetWrapper() {
    KK_MAKE_TWIN(KXSimple_j, this);
}
