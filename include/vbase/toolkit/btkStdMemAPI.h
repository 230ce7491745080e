/// \file
/// The allocator table through which the toolkit's strings, arrays and maps get their memory.
#pragma once

#include "vbase/export.h"

#include <stddef.h>

/// {alloc, free, realloc}: the three entries of an allocator table.
struct btkStdMemAPI {
    void* (*alloc)(size_t size);
    void (*free)(void* block);
    void* (*realloc)(void* block, size_t size);
};

/// The toolkit's allocator table: the runtime library's malloc, free and realloc.
VB_EXTERN_C VB_API btkStdMemAPI btkDefaultMemAPI;
