/// \file
/// PROVISIONAL: only the release code of the session factory, which the journal header prints. The
/// session factories (the plain and the journaling one, `KGetBaseSession`) replace this header.
#pragma once

#include "vbase/cip/xstring.h"
#include "vbase/export.h"

class VB_API KBaseSessionFactory {
public:
    /// The release code of the build: its normalised build date code ("INVALID" when malformed).
    static xstring GetReleaseString();
};
