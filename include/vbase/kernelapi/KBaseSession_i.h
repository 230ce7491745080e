/// \file
/// The implementation of the process's one session. It is made by the first session request and
/// kept until the process ends; clients of the journaling factory see only its twin.
#pragma once

#include "vbase/export.h"
#include "vbase/kernelapi/KBaseSession.h"
#include "vbase/kernelapi/KCommon_i.h"

class VB_API KBaseSession_i : public KCommon_i, public virtual KBaseSession {
public:
    KBaseSession_i() = default;

    /// Starts the journal on the stream; a journaling twin of a stream is replaced by the stream it
    /// holds, so that the journal never writes through a twin. An empty handle throws
    /// `KXInvalidArg` (1, 0).
    bool StartJournalingEx(xrchandle<KCStream> stream) override;
    bool EndJournalingEx() override;
    bool PauseJournalingEx() override;
    bool ResumeJournalingEx() override;
    /// Does nothing: the comment is the journaling twin's record of this call.
    void JournalCommentEx(const char* text) override;
    /// A kernel file stream on the path, opened with "w+" (text) or "w+b".
    xrchandle<KCStream> CreateFileStreamEx(const char* path, bool text) override;
    /// A kernel file stream on the path, opened with "r+b", else with "rb".
    xrchandle<KCStream> OpenFileStreamEx(const char* path) override;

    /// The session's `KBaseSession_j` twin, made on the first call.
    xobject* GetWrapper() override;

    /// A process-wide session pointer that nothing in this library sets: null.
    static KBaseSession_i* GetSessionInternalEx();

protected:
    ~KBaseSession_i() override = default;
};
