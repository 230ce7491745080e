// Flushing the uniform file layer's handles, and the flush the toolkit's exit path runs.
#include "vbase/unifiles/uni.h"

#include "loadsteps.h"
#include "toolkit/btkLayerHooks.h"

extern "C" int uni_flush(...) {
    return 0;
}

namespace {

void FlushAtExit() {
    uni_flush(1);
}

} // namespace

void unifiles_load_exit_flush() {
    btk_set_exit_flush_hook(FlushAtExit);
}

void unifiles_unload_exit_flush() {
    btk_set_exit_flush_hook(nullptr);
}
