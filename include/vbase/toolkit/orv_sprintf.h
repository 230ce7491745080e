/// \file
/// The procedural code's formatted printing.
#pragma once

#include "vbase/export.h"

#include <stdarg.h>

VB_BEGIN_C

/// Formats into the destination (which must hold the text) or, with a null destination, into the
/// calling thread's own buffer, valid until the thread's next call. Null when formatting fails.
VB_API char* orv_sprintf(char* destination, const char* format, ...) VB_PRINTF(2, 3);
/// orv_sprintf with an argument list.
VB_API char* orv_sprintf_low(char* destination, const char* format, va_list args) VB_PRINTF(2, 0);
/// Formats and prints the text through dbg_printf; the text's length, 0 when formatting fails.
VB_API int orv_printf(const char* format, ...) VB_PRINTF(1, 2);

VB_END_C
