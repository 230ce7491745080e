/// \file
/// Console printers and diagnostic reports of the toolkit.
#pragma once

#include "vbase/export.h"

#include <stdio.h>

VB_BEGIN_C

/// Prints to standard output (or an attached debugger) and flushes.
VB_API int dbg_printf(const char* format, ...) VB_PRINTF(1, 2);
/// Prints to the stream (standard error like dbg_printf's standard output) and flushes.
VB_API int dbg_fprintf(FILE* stream, const char* format, ...) VB_PRINTF(2, 3);
/// Prints "%s:  %s\n" with the two texts through dbg_printf.
VB_API void dbg_print_pair(const char* first, const char* second);

VB_END_C
