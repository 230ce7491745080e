/// \file
/// The procedural code's formatted printing and scanning.
///
/// Besides the usual conversions (d i o u x c ld li lo lu lx, f lf e g, s) three are the library's
/// own: "%ws" prints a wide string as multibyte text of the current language, "%pd" and "%pf" print
/// a directory or file path with "\" separators. Any other conversion (%X, %p, %E, %hd ...) makes
/// the whole result null. Each conversion is formatted by the C library, one at a time, in the "C"
/// numeric locale. The format may be at most 500 characters long (scanning: 512).
///
/// The printers are format-checked as printf formats; a call that uses the library's own
/// conversions turns the check off around itself (they are not printf conversions).
#pragma once

#include "vbase/export.h"

#include <stdarg.h>
#include <wchar.h>

VB_BEGIN_C

/// Formats into the destination (which must hold the text) or, with a null destination, into the
/// calling thread's own buffer, valid until the thread's next call. Null when formatting fails.
VB_API char* orv_sprintf(char* destination, const char* format, ...) VB_PRINTF(2, 3);
/// orv_sprintf with an argument list.
VB_API char* orv_sprintf_low(char* destination, const char* format, va_list args) VB_PRINTF(2, 0);
/// Formats and prints the text through dbg_printf; the text's length, 0 when formatting fails.
VB_API int orv_printf(const char* format, ...) VB_PRINTF(1, 2);
/// Formats and converts the text to wide characters of the current language into the destination
/// (which must hold one wide character per byte of the text, plus the terminator); the number of
/// wide characters written, 0 when formatting fails.
VB_API int orv_swprintf(wchar_t* destination, const char* format, ...) VB_PRINTF(2, 3);
/// Scans the source like sscanf; "%ws" stores a wide string, so its buffer must hold
/// sizeof(wchar_t) * (characters + 1) bytes. At most 20 pointers. The number of conversions
/// assigned; 0 for a format that is too long, has an unknown conversion or too many pointers.
VB_API int orv_scanf(const char* source, const char* format, ...);
/// orv_scanf with an argument list; consumed (when not null) receives the number of source
/// characters read.
VB_API int orv_scanf_low(const char* source, int* consumed, const char* format, va_list args);

VB_END_C
