// The object model's fatal stops: each broken invariant names its message, source text and line.
#pragma once

#include "vbase/toolkit/btkAbort.h"

/// Source texts the fatal stops of the object model report.
inline constexpr const char* kCipSrcXobject = "cip/cipstd/services/xobject";
inline constexpr const char* kCipSrcXobjInline = "cip/cipbase/inc/cipxobj_i";
inline constexpr const char* kCipSrcXstring = "cip/cipstd/strlibsrc/xstring";
