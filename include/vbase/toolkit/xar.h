/// \file
/// Extensible arrays of the procedural code, their segmented form, the raw insert and delete
/// routines and the quicksort of pointer arrays.
///
/// An xar is a plain pointer to element 0 that indexes like any array. An 8-byte header in front of
/// element 0 records the count, a kind tag, the growth increment and the element size; header and
/// elements are one block of the memory manager, so the array moves when it grows, and every
/// operation takes the address of the caller's array variable (any pointer type: `int* a;
/// xar_extend(&a, 1)`). Every byte beyond the used elements is zero. One array holds at most
/// 2,048,000 bytes with its header; a segmented array (xar_seg_*) holds any number of elements in a
/// list of such arrays. Misuse (a wrong kind tag, an impossible count, a request over the limits)
/// is reported as "function:  message" and stops the process.
///
/// Growth increment: below 128, each growth adds that many elements' worth of bytes and the
/// increment rises by about one eighth; from 128 to 137 each growth adds the capacity shifted right
/// by (increment - 128) bits (128 doubles). An increment above 137 becomes 120.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/memmgr.h"

#include <stdint.h>

VB_BEGIN_C

/// A new array with `count` zero elements in the current set; null when count and increment are 0.
VB_API void* xar_alloc(int count, int elementSize, int increment);
/// The same in a given set.
VB_API void* xar_alloc_set(memmgr_poolset* set, int count, int elementSize, int increment);
/// Frees the array and clears the variable (a null array does nothing).
VB_API void xar_free(void* array);
/// The count; 0 for a null array.
VB_API int xar_count(const void* array);
/// The count, 0 for a null array, -1 when the block is no xar (never stops).
VB_API int xar_count_or_invalid(const void* array);
/// The largest count a segment is filled to: 2,047,984 / element size.
VB_API int xar_max_count(int elementSize);
/// Each non-null output receives the element size, increment, count and maximum count.
VB_API void xar_params(const void* array, int* elementSize, int* increment, int* count, int* maxCount);
/// The address of the last element; null when empty or null.
VB_API void* xar_last(const void* array);
/// Grows by n zero elements; the address of the first new one (null for n = 0).
VB_API void* xar_extend(void* array, int n);
/// Grows by n elements copied from source (zero when source is null); the first new one. n = 0
/// answers xar_last. A source inside the array itself is read from where it is after the growth.
VB_API void* xar_append(void* array, int n, const void* source);
/// Opens n elements at index, copied from source or zeroed; the address of the first.
VB_API void* xar_insert(void* array, int index, int n, const void* source);
/// Drops n elements from the end; the new last element, null when now empty.
VB_API void* xar_shrink(void* array, int n);
/// Removes n elements at index; the address where they were.
VB_API void* xar_remove(void* array, int index, int n);
/// Sets the count (shrinks or extends with zeros); a null array and 0 does nothing.
VB_API void xar_resize(void* array, int n);
/// Allocates the array when null, else checks its element size; then sets the count to n.
VB_API void xar_alloc_or_resize(void* array, int n, int elementSize, int increment);
/// Allocates an empty array when null (nothing when the increment is 0), else checks the element
/// size (a different size stops: the source would be read with the wrong size); then appends.
VB_API void* xar_alloc_or_append(void* array, int n, int elementSize, int increment, const void* source);
/// Inserts at index (below 0: appends) without stopping: 0 done, -2 bad argument, -10 over the limit.
VB_API int xar_insert_checked(void* array, int index, int n, const void* source);

/// A new segmented array: an array of segment pointers holding one segment of 0 elements (a null
/// segment when the increment is 0).
VB_API void* xar_seg_alloc(memmgr_poolset* set, int elementSize, int increment);
/// The total count of all segments; 0 for null.
VB_API int64_t xar_seg_count(const void* array);
/// The address of element i (null when i is outside); its segment and index go to the outputs (-1
/// when not found).
VB_API void* xar_seg_elem(const void* array, int64_t i, int* segment, int* index);
/// Appends n elements across segments (from source, or zero); the address of the first new one.
VB_API void* xar_seg_append(void* array, int n, const void* source);
/// Drops n elements from the end; emptied segments but the first are freed.
VB_API void xar_seg_shrink(void* array, int64_t n);
/// Sets the total count.
VB_API void xar_seg_resize(void* array, int64_t n);

/// Opens n elements at index in a caller's array with room for them, copied from source or zeroed,
/// and adds n to *count; the address of the first.
VB_API void* arr_insert(void* data, int elementSize, int* count, int index, int n, const void* source);
/// Removes n elements at index (copied to destination when given), subtracts n from *count; the
/// address where they were.
VB_API void* arr_delete(void* data, int elementSize, int* count, int index, int n, void* destination);
/// Exchanges the two pointer-width values; 0.
VB_API int arr_swap(void* first, void* second);

/// Order of two values of a pointer array: below 0 when a sorts first.
typedef int (*ptr_compare_fn)(void* a, void* b, void* context);
/// Sorts n pointer-width values with compare(a, b, 0).
VB_API void ptr_qsort(int n, ptr_compare_fn compare, void** array);
/// Sorts n pointer-width values with compare(a, b, context).
VB_API void ptr_qsort_ctx(int n, ptr_compare_fn compare, void** array, void* context);

VB_END_C
