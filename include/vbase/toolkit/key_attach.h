/// \file
/// Keyed attachments: independent modules hang values on a record through a process-wide registry
/// of keys, each with optional release, copy and context-copy callbacks. A record's attachment list
/// is an extensible array of {key, value} entries, null while it has none.
#pragma once

#include "vbase/export.h"

#include <stdint.h>

typedef void (*key_release_fn)(uintptr_t value);
typedef void (*key_copy_fn)(uintptr_t source, uintptr_t* destination);
typedef void (*key_ctx_copy_fn)(uintptr_t source, uintptr_t* destination, void* context);

VB_BEGIN_C

/// Registers a key: its index (0, 1, 2, ...), or -1 without memory.
VB_API int key_attach_register(key_release_fn release, key_copy_fn copy, key_ctx_copy_fn contextCopy);
/// Registers into the variable unless it already holds a key (not -1): 1.
VB_API int key_attach_register_once(key_release_fn release, key_copy_fn copy, key_ctx_copy_fn contextCopy,
                                    int* key);
/// The address of the key's value in the list, created (value 0) when asked; null when absent and
/// not created, or for a key that was never registered.
VB_API uintptr_t* key_attach_slot(void** list, int key, int create);
/// Copies the source's attachments into the destination, which is freed first: the copy callbacks in
/// entry order, then the context-copy callbacks.
VB_API void key_attach_copy_all(void** source, void** destination, void* context);
/// Releases every value (in entry order), frees the list and clears the variable.
VB_API void key_attach_free_all(void** list);

VB_END_C
