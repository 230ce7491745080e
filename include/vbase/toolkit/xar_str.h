/// \file
/// Arrays of texts held in extensible arrays: filling one with copies, and freeing one.
#pragma once

#include "vbase/export.h"

#include <wchar.h>

/// Called with the address of each element of an array that is being freed.
typedef void (*xar_release_fn)(void* element);

VB_BEGIN_C

/// Frees each text the string array *strings holds, resizes it to n pointers (growth increment 2;
/// made when null) and fills it with memory-manager copies of the n texts (a null text stays null); 0.
VB_API int xar_str_copy(const char* const* texts, int n, char*** strings);
/// The same with wide texts.
VB_API int xar_wstr_copy(const wchar_t* const* texts, int n, wchar_t*** strings);
/// Calls release (when given) with the address of each element in order, then frees the array and
/// clears the variable. A null variable pointer is reported to the fatal-error log
/// ("xar_str_free", "bad parameter: xar").
VB_API void xar_str_free(void* array, xar_release_fn release);

VB_END_C
