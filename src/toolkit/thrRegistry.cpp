// PROVISIONAL storage for the mutex list: a plain pointer array, until the toolkit's own array is in.
#include "toolkit/thrRegistry.h"

#include "platform/sync.h"

#include <cstdlib>
#include <cstring>

namespace {
vbp::CriticalSection* g_lock = nullptr;
thrMutex** g_list = nullptr;
size_t g_count = 0;
size_t g_capacity = 0;
} // namespace

void thrRegistryAdd(thrMutex* m) {
    if (!g_lock)
        g_lock = new vbp::CriticalSection;
    g_lock->Enter();
    if (g_count == g_capacity) {
        size_t cap = g_capacity ? g_capacity * 2 : 64;
        g_list = static_cast<thrMutex**>(std::realloc(g_list, cap * sizeof *g_list));
        g_capacity = cap;
    }
    g_list[g_count++] = m;
    g_lock->Leave();
}

void thrRegistryRemove(thrMutex* m) {
    if (!g_lock)
        return;
    g_lock->Enter();
    for (size_t i = 0; i < g_count; ++i) {
        if (g_list[i] == m) {
            std::memmove(g_list + i, g_list + i + 1, (g_count - i - 1) * sizeof *g_list);
            --g_count;
            break;
        }
    }
    bool empty = g_count == 0;
    if (empty) {
        std::free(g_list);
        g_list = nullptr;
        g_capacity = 0;
    }
    g_lock->Leave();
    if (empty) {
        delete g_lock;
        g_lock = nullptr;
    }
}

void thrRegistryForEach(void (*fn)(thrMutex*, void*), void* context) {
    if (!g_lock)
        return;
    g_lock->Enter();
    for (size_t i = 0; i < g_count; ++i)
        fn(g_list[i], context);
    g_lock->Leave();
}
