// A downstream client of the installed library: a little arithmetic on kernel values, a sorted map,
// and the host library's threading switch.
#include "vbase/cip/xrchandle.h"
#include "vbase/host/threading.h"
#include "vbase/kernelapi/KValues.h"
#include "vbase/toolkit/btkMap.h"

#include <cstdio>

int main() {
    xrchandle<KPoint3D> p = KCreatePoint3D(1, 2, 3);
    xrchandle<KVector3D> v = KCreateVector3D(0.5, 0.25, 2);
    double sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += p->Get(i) * v->Get(i);

    btkMap* map = nullptr;
    uintptr_t value = 0;
    int created = btkMapCreate(nullptr, nullptr, &map);
    btkMapAdd(map, 7, 49);
    int found = btkMapFind(map, 7, &value);
    btkMapDestroy(&map);

    int threading = vbase40_enable_threading();
    std::printf("dot=%g map=%d/%d/%lu threading=%d\n", sum, created, found, static_cast<unsigned long>(value),
                threading);
    return sum == 7 && found == 0 && value == 49 && threading == 1 ? 0 : 1;
}
