/// \file
/// Reordering an array in place by a list of element pointers, and the array sort built on it.
///
/// ORDER_ARRAY moves whole elements along the cycles of the permutation with one temporary element,
/// so it works for elements of any size; sort_array sorts pointers to the elements with the
/// extensible arrays' pointer quicksort and then applies ORDER_ARRAY.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/xar.h"

VB_BEGIN_C

/// Afterwards element i holds what pointers[i] pointed to before, and pointers[i] points to element i.
/// A negative count or an element size below 1 is reported ("ORDER_ARRAY:  invalid input"); pointers
/// that are not a permutation of the elements' addresses are reported ("ORDER_ARRAY:  invalid data").
/// Either report leaves the array and the pointers untouched.
VB_API void ORDER_ARRAY(int count, void* base, void** pointers, int elementSize);
/// Sorts count elements of elementSize bytes at base by compare(a, b, 0) over element addresses.
VB_API void sort_array(int count, ptr_compare_fn compare, void* base, int elementSize);

VB_END_C
