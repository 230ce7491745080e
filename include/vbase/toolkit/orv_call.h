/// \file
/// Late binding of functions that only the host application provides, looked up by name.
///
/// The library binds none of them itself: unless the host has filled the late-binding table, every
/// lookup yields the shared stub, which ignores its arguments, does nothing and answers 0 in the full
/// register, so that callers expecting an int or a pointer both see 0 ("the host has no such
/// function").
#pragma once

#include "vbase/export.h"

#include <stdint.h>

/// The generic type of a late-bound function; callers cast it to the function's own type (through
/// void (*)(void), the type the compiler accepts between function types).
typedef intptr_t (*orv_function)(void);

VB_BEGIN_C

/// The function bound to the name, or the stub; never null. At debug level 4321 a lookup of a name
/// that is not in the table prints a warning naming it.
VB_API orv_function orv_call(const char* name);
/// 1 when the table holds a record of the name whose bound flag is set, else 0.
VB_API int orv_is_bound(const char* name);

VB_END_C
