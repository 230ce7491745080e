/// \file
/// The one session of the process: the client's handle on the call journal and its source of file
/// streams. Clients receive it from `KGetBaseSession` and never delete it.
///
///     xrchandle<KBaseSession> session = KGetBaseSession();
///     session->StartJournalingEx(myStream);   // the journal writes into the client's stream
///     xrchandle<KCStream> file = session->CreateFileStreamEx("out.bin", false);
///
/// Unless `DISABLE_ORVKERNEL_JOURNAL` is set when the process first asks for it, the session is
/// handed out as its journaling twin, and every call on it and on the objects it returns is
/// journaled while a journal records.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon.h"
#include "vbase/kernelapi/kkClass.h"

class VB_API KBaseSession : public virtual xobject, public virtual KCommon {
    KK_DECLARE_CLASS(KBaseSession);

public:
    /// Starts journaling into the stream; false when a journal already runs. An empty handle throws
    /// `KXInvalidArg` (1, 0).
    virtual bool StartJournalingEx(xrchandle<KCStream> stream) = 0;
    /// Ends the journal; false when none runs.
    virtual bool EndJournalingEx() = 0;
    /// Pauses a running journal; false when none runs or it is paused already.
    virtual bool PauseJournalingEx() = 0;
    /// Resumes a paused journal; false when it is not paused.
    virtual bool ResumeJournalingEx() = 0;
    /// A comment for the journal (written by the session's journaling twin).
    virtual void JournalCommentEx(const char* text) = 0;
    /// A new or emptied file opened for reading and writing; a null handle on failure.
    virtual xrchandle<KCStream> CreateFileStreamEx(const char* path, bool text) = 0;
    /// An existing file opened for reading and writing, else for reading; a null handle on failure.
    virtual xrchandle<KCStream> OpenFileStreamEx(const char* path) = 0;

protected:
    KBaseSession() = default;
    KBaseSession(const KBaseSession&) = default;
    KBaseSession& operator=(const KBaseSession&) = default;
    ~KBaseSession() override = default;
};

/// The session of the process. The first call chooses the session factory for the life of the
/// process: the plain one when `DISABLE_ORVKERNEL_JOURNAL` is set (to any value, the empty one
/// too), else the journaling one, which hands out the session's journaling twin.
VB_API xrchandle<KBaseSession> KGetBaseSession();
