// Wrap and unwrap functions between kernel objects and their twins.
#include "vbase/journal/kkWrap.h"

#include "vbase/cip/xrtti.h"
#include "vbase/journal/KCStream_j.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/kernelapi/kkImplRoot.h"

namespace {

/// What the twin behind this root holds; empty when the root is no twin.
xrcunihandle<xobject> heldBy(kkImplRoot* root) {
    if (!root || !root->IsAWrapper() || !root->GetJournalBase()) return {};
    return root->GetJournalBase()->GetWrapped();
}

} // namespace

// A twin comes back as itself, so wrapping twice does no harm; otherwise the root supplies its
// cached twin, making it if needed. An empty result means there is no twin to use, and
// kkJournalWrapKernel then passes the object itself on.
xrcunihandle<xobject> WrapCommon(KCommon* object) {
    if (!object) return {};
    kkImplRoot* root = object->_CastToImpl();
    if (!root) return {};
    if (root->IsAWrapper()) return xrcunihandle<xobject>(static_cast<xobject*>(object));
    return xrcunihandle<xobject>(root->GetWrapper());
}

// Callback objects get no twin here; kkJournalWrapClient makes theirs.
xrcunihandle<xobject> WrapCommon(KCCommon*) {
    return {};
}

// Empty for a null object and for one that is not a twin, so a caller must keep the original
// pointer to fall back on.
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

// Unlike the two overloads above, this one asks whether the object is a sequence, not whether it
// is a twin. The pointer's static type picks the overload: kkJournalWrapKernel first converts to
// xobject* to get this test, and passing its KCommon* directly would change the answer.
bool IsAWrapperImpl(xobject* object) {
    if (cipIsNoObject(object)) return false;
    return xrttisequence::softcast(object->getRtti()) != nullptr;
}

xrcunihandle<xobject> WrapClient(KCommon*, xobject*) {
    return {};
}

xrcunihandle<xobject> UnwrapClient(KCommon*, xobject*, bool) {
    return {};
}

xrcunihandle<xobject> UnwrapClient(KXException*, xobject*, bool) {
    return {};
}

xobject* WrapList(KCommon*, xobject*) {
    return nullptr;
}

xobject* WrapList(KCCommon*, xobject*) {
    return nullptr;
}

xobject* UnwrapList(KCommon*, xobject*) {
    return nullptr;
}

xobject* UnwrapList(KCCommon*, xobject*) {
    return nullptr;
}

// Makes a new twin on each call and looks for no earlier one, so two calls with one stream give
// two twins.
xrchandle<KCStream> kkMakeClientWrapper(xrchandle<KCStream> stream) {
    if (stream.isNull()) return nullptr;
    return xrchandle<KCStream>(new KCStream_j(xrcunihandle<xobject>(static_cast<xobject*>(stream.get()))));
}
