// The session factories and the session request: the factory is chosen once per process, and the
// process-wide factory keeps the one session until the process ends.
#include "vbase/kernelapi/KBaseSessionFactory.h"

#include "platform/env.h"
#include "vbase/kernelapi/KBaseSession_i.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/memmgr.h"

namespace {

/// Whether the factory has been chosen, and the chosen one. Neither is ever deleted: the session
/// lives for the whole process.
bool g_chosen = false;
KBaseSessionFactory* g_factory = nullptr;

/// The process-wide factory, chosen on the first request: the plain one when
/// DISABLE_ORVKERNEL_JOURNAL is set, else the journaling one. The variable is read this once.
KBaseSessionFactory* chosenFactory() {
    if (!g_chosen) {
        g_factory = vbp::EnvExists("DISABLE_ORVKERNEL_JOURNAL") ? new KBaseSessionFactory()
                                                                : new KJournalingSessionFactory();
        g_chosen = true;
    }
    return g_factory;
}

} // namespace

KBaseSessionFactory::KBaseSessionFactory() {
    if (g_factory) m_session = g_factory->m_session;
}

KBaseSessionFactory::~KBaseSessionFactory() = default;

xrchandle<KBaseSession> KBaseSessionFactory::GetSession() {
    if (m_session.isNull()) {
        memmgr_init();
        // The process-wide factory keeps the session first, so that there is one session per process
        // even for a factory made before any session request.
        KBaseSessionFactory* global = chosenFactory();
        if (global->m_session.isNull()) global->m_session = new KBaseSession_i();
        m_session = global->m_session;
    }
    return m_session;
}

xstring KBaseSessionFactory::GetReleaseString() {
    return xstring(build_date_code());
}

xrchandle<KBaseSession> KGetBaseSession() {
    return chosenFactory()->GetSession();
}
