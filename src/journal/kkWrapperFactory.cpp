// Where the kernel's implementations meet the journal: each implementation's GetWrapper makes its
// twin on the first call with a plain new and keeps it by an uncounted pointer, which the twin
// clears when it dies. The counted references are the twin's own and those of the handles that
// receive it.
#include "vbase/journal/KBaseSession_j.h"
#include "vbase/journal/KCStream_j.h"
#include "vbase/journal/KCommon_j.h"
#include "vbase/journal/KXException_j.h"
#include "vbase/kernelapi/KBaseSession_i.h"
#include "vbase/kernelapi/KCommon_i.h"
#include "vbase/kernelapi/KKStream.h"
#include "vbase/kernelapi/KXException_i.h"

namespace {

/// The cached twin, made by `make` when there is none yet. The twins' constructors are protected:
/// `make` is written inside the implementation's own GetWrapper, which may call them.
template <class Make> xobject* cachedTwin(xobject*& cached, Make make) {
    if (!cached) cached = static_cast<xobject*>(make());
    return cached;
}

} // namespace

xobject* KObj_i::GetWrapper() {
    return cachedTwin(m_wrapper, [this] { return new KObj_j(this); });
}

xobject* KBaseSession_i::GetWrapper() {
    return cachedTwin(m_wrapper, [this] { return new KBaseSession_j(this); });
}

xobject* KKStream::GetWrapper() {
    return cachedTwin(m_wrapper,
                      [this] { return new KCStream_j(xrcunihandle<xobject>(static_cast<xobject*>(this))); });
}

xobject* KXException_i::GetWrapper() {
    return cachedTwin(m_wrapper, [this] { return new KXException_j(this); });
}

xobject* KXInvalidArg_i::GetWrapper() {
    return cachedTwin(m_wrapper, [this] { return new KXInvalidArg_j(this); });
}

xobject* KXInvalidState_i::GetWrapper() {
    return cachedTwin(m_wrapper, [this] { return new KXInvalidState_j(this); });
}

xobject* KXKernelError_i::GetWrapper() {
    return cachedTwin(m_wrapper, [this] { return new KXKernelError_j(this); });
}

xobject* KXSimple_i::GetWrapper() {
    return cachedTwin(m_wrapper, [this] { return new KXSimple_j(this); });
}
