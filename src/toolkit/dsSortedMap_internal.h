// The library's own text-keyed sorted map, made at load among the last statics.
#pragma once

#include "vbase/toolkit/dsSortedMap.h"

#include <cstdint>

/// The sorted map keyed by NUL-terminated texts: equal pointers are equal, a null pointer sorts first,
/// other texts compare as unsigned bytes.
class dsTextSortedMap : public dsSortedMap<const char*, uintptr_t> {
public:
    int Compare(const char* a, const char* b) const override;
};

/// The text-keyed map that the library makes at load and destroys at unload (null outside).
dsTextSortedMap* dsTextSortedMapGlobal();
