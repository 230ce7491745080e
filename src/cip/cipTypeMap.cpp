// The process-wide type map and the built-in records, both made on first request, never freed.
#include "vbase/cip/cipTypeMap.h"
#include "cip/cipTypeMapNames.h"

#include "cip/cipTypeMap_internal.h"
#include "vbase/cip/xrtti.h"
#include "vbase/toolkit/dsStringMap.h"

#include <cstdint>

namespace {

dsStringMap* typeMap() {
    static dsStringMap* map = nullptr; // constant-initialised; made on the first request
    if (!map) map = new dsStringMap;
    return map;
}

xrtti* basicRecord(xrtti*& slot, const char* name) {
    if (!slot) slot = new xrttibasic(name);
    return slot;
}

xrtti* g_bool = nullptr;
xrtti* g_int = nullptr;
xrtti* g_real = nullptr;
xrtti* g_string = nullptr;
xrtti* g_any = nullptr;

} // namespace

extern "C" void cipRttiAddToMap(xrtti* record) {
    if (!record) return;
    // The key is the text inside the record's own name, which lives as long as the record.
    typeMap()->Set(record->nameText(), reinterpret_cast<uintptr_t>(record));
}

extern "C" xrtti* cipRttiGetFromMap(const char* name) {
    if (!name || !*name) return nullptr;
    return reinterpret_cast<xrtti*>(typeMap()->Lookup(name));
}

std::vector<std::string> cipTypeMapNames() {
    const dsStringMap& map = *typeMap();
    std::vector<std::string> names;
    names.reserve(map.Count());
    for (uint32_t i = 0; i < map.Count(); ++i)
        names.emplace_back(map.EntryAt(i).key);
    return names;
}

extern "C" xrtti* cipGetRtti_bool(void) {
    return basicRecord(g_bool, "bool");
}
extern "C" xrtti* cipGetRtti_int(void) {
    return basicRecord(g_int, "int");
}
extern "C" xrtti* cipGetRtti_real(void) {
    return basicRecord(g_real, "real");
}
extern "C" xrtti* cipGetRtti_string(void) {
    return basicRecord(g_string, "string");
}
extern "C" xrtti* cipGetRtti_any(void) {
    return basicRecord(g_any, "any");
}
