// The node pool: chunks of fixed-size nodes with per-chunk free lists and in-use bitmaps.
#include "vbase/toolkit/node_pool.h"

#include "vbase/toolkit/xar.h"

#include <cstdint>
#include <cstring>

namespace {

/// Bytes of a chunk's storage: the nodes and one bit per node, computed in 64 bits.
size_t chunkBytes(int32_t capacity, int nodeSize) {
    // Bitmap bits round up to whole bytes: 10 nodes of 24 bytes take 240 + 2 = 242 bytes.
    uint64_t nodes = static_cast<uint64_t>(capacity) * static_cast<uint64_t>(nodeSize);
    uint64_t total = nodes + (static_cast<uint64_t>(capacity) + 7) / 8;
    if (total > SIZE_MAX / 2) memmgr_fatal("node_pool_alloc", "chunk size overflow");
    return static_cast<size_t>(total);
}

// The bitmap starts right behind the last node, so its place depends on nodeSize. The pool does
// not store that size; each call must pass the one given at creation.
unsigned char* bitmapOf(const node_pool_chunk& c, int nodeSize) {
    return reinterpret_cast<unsigned char*>(c.storage) +
           static_cast<size_t>(c.capacity) * static_cast<size_t>(nodeSize);
}

bool isLive(const node_pool_chunk& c, int nodeSize, int32_t i) {
    // Node 10 is bit 2 of byte 1.
    return (bitmapOf(c, nodeSize)[i >> 3] >> (i & 7)) & 1;
}

void setLive(node_pool_chunk& c, int nodeSize, int32_t i, bool live) {
    unsigned char& b = bitmapOf(c, nodeSize)[i >> 3];
    b = live ? static_cast<unsigned char>(b | (1u << (i & 7)))
             : static_cast<unsigned char>(b & ~(1u << (i & 7)));
}

/// Adds a chunk of `capacity` nodes in the set of the pool header.
node_pool_chunk& addChunk(node_pool* pool, int32_t capacity, int nodeSize) {
    auto* c = static_cast<node_pool_chunk*>(xar_extend(&pool->chunks, 1));
    c->capacity = capacity;
    c->used = 0;
    // Index 0 is a valid node, so -1 marks an empty free list.
    c->free_head = -1;
    c->storage = static_cast<char*>(memmgr_getmem_set(memmgr_getset(pool), chunkBytes(capacity, nodeSize)));
    return *c;
}

char* nodeAt(const node_pool_chunk& c, int nodeSize, int32_t i) {
    return c.storage + static_cast<size_t>(i) * static_cast<size_t>(nodeSize);
}

} // namespace

extern "C" {

node_pool* node_pool_create(int first, int maximum, int nodeSize, memmgr_poolset* set) {
    // A free node keeps the index of the next free one in its first 4 bytes, so it can't be
    // smaller than that.
    if (nodeSize < static_cast<int>(sizeof(int32_t)) || maximum < 1 || first < 0) return nullptr;
    auto* pool = static_cast<node_pool*>(memmgr_getmem_set(set, sizeof(node_pool)));
    pool->chunks = static_cast<node_pool_chunk*>(
        xar_alloc_set(memmgr_getset(pool), 0, static_cast<int>(sizeof(node_pool_chunk)), 4));
    int32_t capacity = first == 0 ? NODE_POOL_DEFAULT_FIRST : first;
    addChunk(pool, capacity < maximum ? capacity : maximum, nodeSize);
    return pool;
}

// Answers the base of the chunk's storage, not the node: the node lies at base + *index *
// nodeSize, and the index counts within that chunk only.
void* node_pool_alloc(node_pool* pool, int maximum, int nodeSize, int* index) {
    int n = xar_count(&pool->chunks);
    node_pool_chunk* found = nullptr;
    int32_t i = -1;
    for (int k = n - 1; k >= 0 && !found; --k) {
        node_pool_chunk& c = pool->chunks[k];
        if (c.free_head < 0) continue;
        found = &c;
        i = c.free_head;
        std::memcpy(&c.free_head, nodeAt(c, nodeSize, i), sizeof(int32_t));
    }
    // A chunk is added only when the last one is used up, so only the last can hold nodes never
    // handed out.
    if (!found) {
        node_pool_chunk& last = pool->chunks[n - 1];
        if (last.used < last.capacity) {
            found = &last;
        } else {
            // Doubled in 64 bits, then capped: after 64 nodes with a maximum of 100 comes a chunk
            // of 100. The maximum limits one chunk, not the pool.
            int64_t doubled = 2 * static_cast<int64_t>(last.capacity);
            found = &addChunk(pool, static_cast<int32_t>(doubled < maximum ? doubled : maximum), nodeSize);
        }
        // A high-water mark: freeing does not lower it, and bitmap bits at or above it are never
        // read.
        i = found->used++;
    }
    setLive(*found, nodeSize, i, true);
    // This also wipes the free-list link of a reused node.
    std::memset(nodeAt(*found, nodeSize, i), 0, static_cast<size_t>(nodeSize));
    *index = i;
    return found->storage;
}

int node_pool_free(node_pool* pool, void* node, int nodeSize) {
    if (!pool || !node) return 0;
    auto p = reinterpret_cast<uintptr_t>(node);
    for (int k = xar_count(&pool->chunks) - 1; k >= 0; --k) {
        node_pool_chunk& c = pool->chunks[k];
        auto begin = reinterpret_cast<uintptr_t>(c.storage);
        // The range ends before the bitmap.
        if (p < begin || p >= begin + static_cast<uintptr_t>(c.capacity) * static_cast<uintptr_t>(nodeSize))
            continue;
        uintptr_t offset = p - begin;
        // With 24-byte nodes, offset 48 is node 2, while 50 points inside a node and is refused.
        if (offset % static_cast<uintptr_t>(nodeSize) != 0) return 0;
        auto i = static_cast<int32_t>(offset / static_cast<uintptr_t>(nodeSize));
        if (i >= c.used || !isLive(c, nodeSize, i)) return 0; // never handed out, or freed already
        setLive(c, nodeSize, i, false);
        // The link overwrites the node's first 4 bytes; the node freed last is reused first within
        // its chunk.
        std::memcpy(node, &c.free_head, sizeof(int32_t));
        c.free_head = i;
        return 1;
    }
    return 0;
}

void node_pool_destroy(node_pool** pool) {
    if (!pool || !*pool) return;
    node_pool* p = *pool;
    for (int k = xar_count(&p->chunks) - 1; k >= 0; --k)
        memmgr_freemem(p->chunks[k].storage);
    // The chunk records hold the storage pointers, so they go after the storage.
    xar_free(&p->chunks);
    memmgr_freemem(p);
    *pool = nullptr;
}

} // extern "C"
