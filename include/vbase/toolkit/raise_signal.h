/// \file
/// Raising a signal in the calling process, with a trace on standard error.
#pragma once

#include "vbase/export.h"

VB_BEGIN_C

/// Raises the signal: 1 when raised, 0 for -1 or when the raise fails.
VB_API int raise_signal(int signal);

VB_END_C
