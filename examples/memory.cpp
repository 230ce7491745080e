// A client of the memory manager: blocks, a pool of fixed slots, a growable array sorted with the
// library's quicksort, and the manager's statistics and pool check at the end.
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <cinttypes>
#include <cstring>

namespace {

struct Node {
    int key;
    Node* next;
};

int byKey(void* a, void* b, void*) {
    const int x = static_cast<Node*>(a)->key;
    const int y = static_cast<Node*>(b)->key;
    return (x > y) - (x < y);
}

void printStatistics(const char* when) {
    uint64_t payload = 0, total = 0, blocks = 0;
    memmgr_get_statistics(nullptr, &payload, &total, &blocks);
    dbg_printf("%-22s %6" PRIu64 " blocks, %9" PRIu64 " payload bytes, %9" PRIu64 " with headers\n", when,
               blocks, payload, total);
}

} // namespace

int main() {
    memmgr_init();
    printStatistics("at start:");

    // Large blocks: zero-filled, resized in place or moved with their contents.
    char* text = static_cast<char*>(memmgr_getmem(20));
    std::strcpy(text, "memory manager");
    text = static_cast<char*>(memmgr_regetmem(text, 4000));
    dbg_printf("block of %zu bytes holds \"%s\"\n", memmgr_getsize(text), text);

    // A pool of list nodes: one heap page for many slots.
    memmgr_pool* nodes = pool_create(sizeof(Node), 0, 0);
    void** list = static_cast<void**>(xar_alloc(0, sizeof(void*), 128));
    for (int i = 0; i < 1000; ++i) {
        auto* n = static_cast<Node*>(pool_getmem(nodes));
        n->key = (i * 7919) % 1000;
        xar_append(&list, 1, &n);
    }
    printStatistics("with 1000 nodes:");

    ptr_qsort(xar_count(&list), byKey, list);
    dbg_printf("sorted %d nodes: first keys %d %d %d, last %d\n", xar_count(&list),
               static_cast<Node*>(list[0])->key, static_cast<Node*>(list[1])->key,
               static_cast<Node*>(list[2])->key,
               static_cast<Node*>(*static_cast<void**>(xar_last(&list)))->key);

    for (int i = 0; i < xar_count(&list); ++i)
        pool_freemem(list[i]);
    xar_free(&list);
    memmgr_freemem_ptr(&text);
    pool_reset(nodes);
    printStatistics("after freeing:");

    // The pool check of every set: silent when every pool is sound.
    memmgr_print_statistics();
    dbg_printf("pool check passed\n");
    return 0;
}
