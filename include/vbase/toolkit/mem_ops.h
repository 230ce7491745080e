/// \file
/// Raw memory operations of the procedural code.
#pragma once

#include "vbase/export.h"

#include <stdint.h>

VB_BEGIN_C

/// Copies n bytes (nothing below 1); answers dst.
VB_API void* mem_copy(void* dst, const void* src, int64_t n);
/// Clears n bytes (nothing below 1).
VB_API void mem_zero(void* p, int64_t n);
/// Fills n bytes with the byte, in runs of at most 65,535 bytes (nothing below 1).
VB_API void mem_fill(void* p, int64_t n, int byte);

VB_END_C
