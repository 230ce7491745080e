/// \file
/// Binary search over a sorted array of fixed-size elements, answering the insertion point.
///
/// Compared to std::lower_bound, the comparison is a C callback over raw element addresses, and a
/// miss still tells where the key would go to keep the array sorted.
#pragma once

#include "vbase/export.h"

#include <stddef.h>

/// Order of the key against an element: below 0 when the key sorts first.
typedef int (*bin_compare_fn)(const void* key, const void* element);
/// The same with the caller's context.
typedef int (*bin_compare_ctx_fn)(const void* key, const void* element, void* context);

VB_BEGIN_C

/// Searches count elements of elementSize bytes at base: 1 when an element compares equal (its
/// index to *index), else 0 with the insertion point in *index. A count below 1 gives index 0.
/// The index output may be null.
VB_API int bin_search(int count, bin_compare_fn compare, int elementSize, const void* key, const void* base,
                      int* index);
/// The same, passing the context as the third argument of compare.
VB_API int bin_search_ctx(int count, bin_compare_ctx_fn compare, int elementSize, const void* key,
                          const void* base, int* index, void* context);

VB_END_C
