// A client of the flat sorted-map interface: part numbers mapped to their stock counts, printed in
// ascending order of the part numbers.
#include "vbase/toolkit/btkMap.h"
#include "vbase/toolkit/dbg.h"

#include <cstdint>

namespace {

int CompareParts(const void* key, const void* entry) {
    uintptr_t a = *static_cast<const uintptr_t*>(key);
    uintptr_t b = *static_cast<const uintptr_t*>(entry);
    return (a > b) - (a < b);
}

int g_released = 0;
void ReleaseEntry(void*, void*) {
    ++g_released;
}

} // namespace

int main() {
    btkMap* stock = nullptr;
    if (btkMapCreate(CompareParts, ReleaseEntry, &stock) != 0) return 1;
    const uintptr_t parts[][2] = {{4711, 12}, {1024, 3}, {90210, 40}, {17, 8}, {1024, 5}};
    for (const auto& p : parts)
        btkMapAdd(stock, p[0], p[1]); // the second 1024 replaces the first
    btkMapRemove(stock, 17);

    int n = 0;
    btkMapGetSize(stock, &n);
    dbg_printf("%d parts in stock order:\n", n);
    for (int i = 0; i < n; ++i) {
        uintptr_t part = 0, count = 0;
        btkMapGetKeyByIndex(stock, i, &part);
        btkMapGetValueByIndex(stock, i, &count);
        dbg_printf("  part %6lu: %lu\n", (unsigned long)part, (unsigned long)count);
    }
    int index = 0;
    btkMapGetIndexByKey(stock, 17, &index);
    dbg_printf("part 17 after removal: index %d\n", index);
    btkMapDestroy(&stock);
    dbg_printf("entries released: %d\n", g_released);
    return 0;
}
