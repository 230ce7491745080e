// The mutex registry: a list of pointers under a critical section of its own, both made when the first
// mutex is constructed and released when the last one is destroyed.
#include "toolkit/thrRegistry.h"

#include "toolkit/thrOptionalLock.h"

#include "vbase/toolkit/dsArray.h"

#include "platform/sync.h"

namespace {
vbp::CriticalSection* g_lock = nullptr;
dsPtrArray* g_list = nullptr;
} // namespace

void thrRegistryAdd(thrMutex* m) {
    if (!g_lock) g_lock = new vbp::CriticalSection;
    thrOptionalLock lock(g_lock);
    if (!g_list) g_list = new dsPtrArray;
    g_list->Append(reinterpret_cast<uintptr_t>(m));
}

void thrRegistryRemove(thrMutex* m) {
    if (!g_lock) return;
    bool empty = true;
    {
        thrOptionalLock lock(g_lock);
        if (g_list) {
            for (uint32_t i = 0; i < g_list->Count(); ++i) {
                if (g_list->At(i) == reinterpret_cast<uintptr_t>(m)) {
                    g_list->RemoveAt(i, 1);
                    break;
                }
            }
            empty = g_list->Count() == 0;
            if (empty) {
                delete g_list;
                g_list = nullptr;
            }
        }
    }
    if (empty) {
        delete g_lock;
        g_lock = nullptr;
    }
}

void thrRegistryForEach(void (*fn)(thrMutex*, void*), void* context) {
    if (!g_lock) return;
    thrOptionalLock lock(g_lock);
    for (uint32_t i = 0; g_list && i < g_list->Count(); ++i)
        fn(reinterpret_cast<thrMutex*>(g_list->At(i)), context);
}
