// The text-keyed sorted map made at load, and the storage policy's out-of-memory stop.
#include "vbase/toolkit/dsSortedMap.h"

#include "toolkit/dsSortedMap_internal.h"
#include "vbase/toolkit/dbg.h"

namespace {

dsTextSortedMap* gTextMap = nullptr;

} // namespace

void dsStorageOutOfMemory(const char* operation) {
    dbg_print_pair(operation, "out of memory");
    _Abort("out of memory", "basictk/baselib/inc/dsdatcol", __LINE__);
    std::abort(); // a cancelled stop leaves nothing sound to continue with
}

int dsTextSortedMap::Compare(const char* a, const char* b) const {
    if (a == b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    int c = std::strcmp(a, b); // strcmp orders as unsigned bytes
    return c < 0 ? -1 : c > 0;
}

dsTextSortedMap* dsTextSortedMapGlobal() {
    return gTextMap;
}

void toolkit_load_text_map() {
    gTextMap = new dsTextSortedMap;
}

void toolkit_unload_text_map() {
    if (!gTextMap) return;
    gTextMap->Clear();
    gTextMap->FreeStorage();
    delete gTextMap;
    gTextMap = nullptr;
}
