/// \file
/// The journaling twin of the session, which the journaling factory hands to clients. Every
/// operation is a journaled call forwarded to the session implementation; since the journal's own
/// state changes between the record's start and end, a successful start, end, pause or resume
/// leaves no text, while a refused one is journaled like any call.
#pragma once

#include "vbase/export.h"
#include "vbase/journal/KCommon_j.h"
#include "vbase/kernelapi/KBaseSession.h"

class KBaseSession_i;

class VB_API KBaseSession_j : public KCommon_j,
                              public virtual KBaseSession,
                              public kkJournalTarget<KBaseSession> {
public:
    bool StartJournalingEx(xrchandle<KCStream> stream) override;
    bool EndJournalingEx() override;
    bool PauseJournalingEx() override;
    bool ResumeJournalingEx() override;
    void JournalCommentEx(const char* text) override;
    /// Journaled; the new kernel stream comes back as its twin.
    xrchandle<KCStream> CreateFileStreamEx(const char* path, bool text) override;
    /// Journaled; the kernel stream comes back as its twin.
    xrchandle<KCStream> OpenFileStreamEx(const char* path) override;

protected:
    explicit KBaseSession_j(KBaseSession_i* session);
    friend class KBaseSession_i;
};
