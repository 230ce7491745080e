// Where the session meets the journal: the session implementation's journal controls, and the
// journaling factory's session request, itself a journaled call.
#include "vbase/journal/kkJournal.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/journal/kkJournaledCall.h"
#include "vbase/kernelapi/KBaseSessionFactory.h"
#include "vbase/kernelapi/KBaseSession_i.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/kkImplRoot.h"

bool KBaseSession_i::StartJournalingEx(xrchandle<KCStream> stream) {
    if (stream.isNull()) ThrowInvalidArg(1, 0);
    // The journal writes to the client's own stream, never through a twin: its writes are not
    // journaled themselves.
    kkImplRoot* root = stream->_CastToImpl();
    if (root && root->IsAWrapper() && root->GetJournalBase()) {
        KCStream* held = KCStream::cast(root->GetJournalBase()->GetWrappedObject());
        if (!cipIsNoObject(held)) stream = held;
    }
    return kkJournal::StartEx(stream);
}

bool KBaseSession_i::EndJournalingEx() {
    return kkJournal::Stop();
}

bool KBaseSession_i::PauseJournalingEx() {
    return kkJournal::Pause();
}

bool KBaseSession_i::ResumeJournalingEx() {
    return kkJournal::Resume();
}

xrchandle<KBaseSession> KJournalingSessionFactory::GetSession() {
    // A temporary plain factory is the target: it sees the session that already exists, or makes it.
    KBaseSessionFactory plain;
    return kkJournaledCall("KGetBaseSession", &plain, &KBaseSessionFactory::GetSession);
}
