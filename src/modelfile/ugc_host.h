/// \file
/// The host's functions that the model-file code calls by name through the late-binding table.
/// Each use asks the table, so that a host may bind its functions at any time.
#pragma once

#include "vbase/toolkit/orv_call.h"

/// The function the host bound under the name, or null when it supplies none.
template <typename Fn> Fn ugc_host_function(const char* name) {
    if (!orv_is_bound(name)) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)(void)>(orv_call(name)));
}
