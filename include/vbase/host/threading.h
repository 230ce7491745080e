/// \file
/// Turning the library's threading on: the host's part, never done by the library itself.
#pragma once

#include "vbase/export.h"

VB_BEGIN_C

/// Records the calling thread as the main thread, creates the locks the enabled paths need and
/// then sets the threading switch. Call it once, early, while no toolkit lock is held. Answers 1 when
/// threading is on afterwards (also when it already was), 0 when a lock could not be made.
VB_API int vbase40_enable_threading(void);

VB_END_C
