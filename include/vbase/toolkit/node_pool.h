/// \file
/// A pool of fixed-size nodes for the procedural containers, grown in chunks from the memory manager.
///
/// The pool hands out nodes by chunk and index: node = chunk storage + index x node size. Each chunk
/// keeps its own free list, linked through the first 32-bit word of each free node, and a bitmap of
/// the nodes in use, so that a node freed twice or a pointer that is no live node of the pool is
/// refused instead of corrupting the list. The first chunk holds the requested number of nodes (0
/// meaning 512), every later one twice its predecessor, both capped at the pool's maximum. Compared
/// to the memory manager's own fixed-slot pools (pool_create), this pool keeps no block header per
/// node and leaves a user word in its header (the red-black tree keeps its root there).
///
/// A pool is used by one thread at a time; nothing locks.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/memmgr.h"

#include <stdint.h>

/// The number of nodes of a first chunk requested as 0.
#define NODE_POOL_DEFAULT_FIRST 512

/// One chunk of a pool.
typedef struct node_pool_chunk {
    int32_t capacity;  ///< nodes in the chunk
    int32_t used;      ///< nodes handed out from the top so far
    char* storage;     ///< the chunk's node storage, followed by its in-use bitmap
    int32_t free_head; ///< index of the first free node, -1 when the free list is empty
} node_pool_chunk;

/// The header of a pool.
typedef struct node_pool {
    uintptr_t user;          ///< belongs to the pool's user
    node_pool_chunk* chunks; ///< extensible array (xar) of the chunks, oldest first
} node_pool;

VB_BEGIN_C

/// A new pool whose first chunk holds `first` nodes (0 = 512), at most `maximum` nodes per chunk,
/// of `nodeSize` bytes each, in the memory manager's set (null = the current set). Null when the
/// node size is below 4 or the maximum below 1.
VB_API node_pool* node_pool_create(int first, int maximum, int nodeSize, memmgr_poolset* set);
/// A node of the pool: answers the storage of the chunk that holds it and sets *index, so that the
/// node is storage + *index x nodeSize. The node is zero-filled. A new chunk, when needed, holds
/// twice the last chunk's nodes, at most `maximum`.
VB_API void* node_pool_alloc(node_pool* pool, int maximum, int nodeSize, int* index);
/// Returns a node to its chunk's free list: 1, or 0 when the pointer is not a node in use of the pool.
VB_API int node_pool_free(node_pool* pool, void* node, int nodeSize);
/// Frees every chunk, the chunk array and the header, and clears the variable (null does nothing).
VB_API void node_pool_destroy(node_pool** pool);

VB_END_C
