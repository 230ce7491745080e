// The session twin: each operation is a journaled call on the session implementation.
#include "vbase/journal/KBaseSession_j.h"

#include "vbase/journal/kkJournaledCall.h"
#include "vbase/kernelapi/KBaseSession_i.h"

// The KCommon_j constructor stores the implementation as the wrapped object before this body runs;
// GetWrappedObject depends on that order.
KBaseSession_j::KBaseSession_j(KBaseSession_i* session) : KCommon_j(session) {
    SetJournalTarget(GetWrappedObject());
}

// No state is kept here: the stream handle goes into the call and its result is returned
// unchanged. The member pointer names KBaseSession, the interface, not this twin.
bool KBaseSession_j::StartJournalingEx(xrchandle<KCStream> stream) {
    return kkJournaledCall("StartJournalingEx", this, &KBaseSession::StartJournalingEx, stream);
}

bool KBaseSession_j::EndJournalingEx() {
    return kkJournaledCall("EndJournalingEx", this, &KBaseSession::EndJournalingEx);
}

bool KBaseSession_j::PauseJournalingEx() {
    return kkJournaledCall("PauseJournalingEx", this, &KBaseSession::PauseJournalingEx);
}

bool KBaseSession_j::ResumeJournalingEx() {
    return kkJournaledCall("ResumeJournalingEx", this, &KBaseSession::ResumeJournalingEx);
}

void KBaseSession_j::JournalCommentEx(const char* text) {
    kkJournaledCall("JournalCommentEx", this, &KBaseSession::JournalCommentEx, text);
}

// The arguments after the member pointer must follow the order of its parameters, path and then
// text.
xrchandle<KCStream> KBaseSession_j::CreateFileStreamEx(const char* path, bool text) {
    return kkJournaledCall("CreateFileStreamEx", this, &KBaseSession::CreateFileStreamEx, path, text);
}

xrchandle<KCStream> KBaseSession_j::OpenFileStreamEx(const char* path) {
    return kkJournaledCall("OpenFileStreamEx", this, &KBaseSession::OpenFileStreamEx, path);
}
