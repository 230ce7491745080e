/// \file
/// The session factories. `KGetBaseSession` picks one, once for the life of the process, and asks it
/// for the session: the plain factory hands out the session implementation itself, the journaling
/// factory (the default) its journaling twin and journals the request as "KGetBaseSession".
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xstring.h"
#include "vbase/export.h"
#include "vbase/kernelapi/KBaseSession.h"

/// The plain factory.
class VB_API KBaseSessionFactory {
public:
    /// Holds the process-wide factory's session, when a process-wide factory exists.
    KBaseSessionFactory();
    KBaseSessionFactory(const KBaseSessionFactory&) = delete;
    KBaseSessionFactory& operator=(const KBaseSessionFactory&) = delete;
    virtual ~KBaseSessionFactory();

    /// The session implementation. The first request starts the memory manager and makes the one
    /// session of the process, which the process-wide factory keeps from then on.
    virtual xrchandle<KBaseSession> GetSession();

    /// The release code of the build: its normalised build date code ("INVALID" when malformed).
    static xstring GetReleaseString();

protected:
    xrchandle<KBaseSession> m_session;
};

/// The journaling factory: the session request is a journaled call that hands out the session's
/// journaling twin.
class VB_API KJournalingSessionFactory : public KBaseSessionFactory {
public:
    KJournalingSessionFactory() = default;

    xrchandle<KBaseSession> GetSession() override;
};
