// The parts of the journaled call that do not depend on the operation's signature: throwing a
// caught exception on, the wrap rules of results and callback arguments, and list sequences.
#include "vbase/journal/kkJournaledCall.h"

#include "vbase/cip/xrtti.h"
#include "vbase/journal/KCStream_j.h"
#include "vbase/journal/KCommon_j.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/kkImplRoot.h"

#include <cstring>
#include <string>

void kkJournalThrowOn(kkJournal& record, xthrowable* caught) {
    // The handle takes over the reference the throw carried.
    xrcunihandle<xthrowable> held(caught);
    xrcrelease(caught);
    KXException* exception = KXException::softcast(caught);
    kkImplRoot* root = cipIsNoObject(exception) ? nullptr : exception->_CastToImpl();
    if (root && root->IsAWrapper()) {
        record.Exception() << exception;
    } else if (root) {
        // The implementation's cached twin, made on first use; it holds the implementation.
        KXException* twin = KXException::softcast(root->GetWrapper());
        if (!cipIsNoObject(twin)) {
            xrcunihandle<xthrowable> thrown(static_cast<xthrowable*>(twin));
            held.release();
            record.Exception() << twin;
            xthrow(thrown);
        }
    }
    xthrow(held);
}

namespace {

xrcunihandle<xobject> itself(xobject* object) {
    return xrcunihandle<xobject>(object);
}

} // namespace

xrcunihandle<xobject> kkJournalWrapKernel(KCommon* object) {
    if (cipIsNoObject(object)) return {};
    xobject* o = object;
    // Lists and callback objects are not lost: a list goes on as it is, a callback by the client rule.
    if (IsAWrapperImpl(o)) return itself(o);
    if (KCCommon* callback = KCCommon::softcast(o); !cipIsNoObject(callback))
        return kkJournalWrapClient(callback);
    xrcunihandle<xobject> twin = WrapCommon(object);
    return twin.isNull() ? itself(o) : twin;
}

xrcunihandle<xobject> kkJournalWrapClient(KCCommon* object) {
    if (cipIsNoObject(object)) return {};
    xobject* o = object;
    if (IsAWrapperImpl(o)) return itself(o);
    if (kkImplRoot* root = object->_CastToImpl()) {
        if (root->IsAWrapper()) return itself(o);
        xobject* twin = root->GetWrapper();
        return itself(twin ? twin : o);
    }
    // The client implements it: a new twin every time.
    xrcunihandle<xobject> given(o);
    if (KCStream* stream = KCStream::softcast(o); !cipIsNoObject(stream))
        return itself(kkMakeClientWrapper(xrchandle<KCStream>(stream)).get());
    if (KCAction::isObjKindOf(o)) return itself(static_cast<xobject*>(new KCAction_j(given)));
    return itself(static_cast<xobject*>(new KCCommon_j(given)));
}

xobject* kkJournalUnwrapClient(KCCommon* twin) {
    kkImplRoot* root = cipIsNoObject(twin) ? nullptr : twin->_CastToImpl();
    kkJournalBase* journal = root && root->IsAWrapper() ? root->GetJournalBase() : nullptr;
    if (!journal) return twin;
    xobject* held = journal->GetWrappedObject();
    KCCommon* callback = KCCommon::softcast(held);
    return !cipIsNoObject(callback) && callback->_CastToImpl() ? held : static_cast<xobject*>(twin);
}

void kkJournalStartList(kkJournal& record, xrttiobject* element) {
    const char* name = element ? element->nameText() : nullptr;
    std::string text = "K";
    if (!cipIsNoObject(name)) {
        const char* colon = std::strrchr(name, ':');
        text += colon ? colon + 1 : name;
    }
    record.StartSequence(text.c_str());
}
