/// \file
/// The memory manager of the procedural code: zero-filled blocks with a small header, fixed-slot
/// pools with paged storage, and pool sets (a process default set and one set per registered thread).
///
/// Every block carries a header directly in front of its payload, so that one free function,
/// memmgr_freemem, takes back large blocks and pool slots alike. Blocks are 8-byte aligned only: a
/// type that needs 16-byte alignment must not live in them. Compared to btkDefaultMemAPI, which hands
/// out plain heap memory to the toolkit's classes, this allocator zero-fills, poisons freed blocks
/// with 0xFF, keeps statistics per set and defers a free made by a thread other than a set's owner
/// until the owner frees.
///
/// The manager's locks follow the thread library's multi-thread section count (memmgr_lock_switch);
/// with the threading switch off they are never taken.
#pragma once

#include "vbase/export.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
struct memmgr_poolset;
struct memmgr_pool;
#else
typedef struct memmgr_poolset memmgr_poolset;
typedef struct memmgr_pool memmgr_pool;
#endif

/// Pool and set flags: owned by the creating thread (no lock), no clearing, no lock.
enum { MEMMGR_OWNED = 1, MEMMGR_NOCLEAR = 2, MEMMGR_NOLOCK = 4 };

VB_BEGIN_C

/// Starts the manager once (later calls do nothing); 0.
VB_API int memmgr_init(void);

/// A zero-filled block of n bytes (rounded up to 8) in the current set; null for n = 0.
VB_API void* memmgr_getmem(size_t n);
/// The same in the given set (null = the current set).
VB_API void* memmgr_getmem_set(memmgr_poolset* set, size_t n);
/// The allocation core; with soft set a failure answers null instead of stopping the process.
VB_API void* memmgr_getmem_internal(memmgr_poolset* set, size_t n, int soft);

/// Frees any block of the manager; null is ignored.
VB_API void memmgr_freemem(void* block);
/// Frees the block that the pointer variable at blockVariable holds (if any) and clears the variable.
VB_API void memmgr_freemem_ptr(void* blockVariable);
/// Resizes a block: contents kept, new part zeroed; a null block allocates, n = 0 frees and answers null.
VB_API void* memmgr_regetmem(void* block, size_t n);
/// The payload size of a block (a pool slot: its pool's slot size); 0 for null.
VB_API size_t memmgr_getsize(const void* block);
/// The set that owns a block.
VB_API memmgr_poolset* memmgr_getset(const void* block);

/// A new pool in set 0 with slots of slotSize bytes (rounded up to 8) on pages of pageDataSize bytes
/// of slots (0 = 65435); flags from MEMMGR_OWNED, MEMMGR_NOCLEAR, MEMMGR_NOLOCK.
VB_API memmgr_pool* pool_create(size_t slotSize, size_t pageDataSize, int flags);
/// A zero-filled slot of the pool; the process stops when no page can be had.
VB_API void* pool_getmem(memmgr_pool* pool);
/// Returns a slot to its pool.
VB_API void pool_freemem(void* slot);
/// Empties the pool down to one freshly formatted page.
VB_API void pool_reset(memmgr_pool* pool);

/// Called by the thread library with (multi-thread section count - base): locks on when above 0;
/// else off, the main set becomes the current set and the deferred frees are drained.
VB_API void memmgr_lock_switch(int countAboveBase);
/// Whether callers should skip pools and worker threads: always 0.
VB_API int memmgr_nopool_mode(void);
/// Checks every size-class pool of every set; a failure is reported and stops the process.
VB_API void memmgr_print_statistics(void);
/// Makes a set owned by the calling thread; null before the locks are made or once 64 sets exist.
VB_API memmgr_poolset* memmgr_register_thread(void);

/// The statistics of a set's large blocks: payload bytes, bytes with headers and number of blocks
/// (null set = the current set; null outputs are skipped).
VB_API void memmgr_get_statistics(memmgr_poolset* set, uint64_t* payloadBytes, uint64_t* totalBytes,
                                  uint64_t* blocks);

/// Prints "name: " (only with a name), the formatted message and " (MEMMGR_INFO)\n" to standard output.
VB_API void memmgr_info(const char* function, const char* format, ...) VB_PRINTF(2, 3);
/// Prints "function:  message\n" to standard output and stops the process.
VB_API __attribute__((noreturn)) void memmgr_fatal(const char* function, const char* message);

VB_END_C
