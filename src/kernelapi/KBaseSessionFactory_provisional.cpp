// PROVISIONAL: the release code of the session factory alone, until the factories are built.
#include "vbase/kernelapi/KBaseSessionFactory.h"

#include "vbase/toolkit/btkTime.h"

xstring KBaseSessionFactory::GetReleaseString() {
    return xstring(build_date_code());
}
