// PROVISIONAL: the least of the fatal stop that the foundation needs; the diagnostics work replaces it.
#include "vbase/toolkit/btkAbort.h"

#include "platform/env.h"

#include <cstdio>
#include <cstdlib>

baselibState theCTState;

void toolkit_load_abort() {
    theCTState.nonInteractive = vbp::EnvExists("NOINTERACT");
    theCTState.noExit = vbp::EnvExists("NOEXIT");
    theCTState.hardMemDebug = vbp::EnvExists("HARDMEMDEBUG");
}

void toolkit_unload_abort() {}

extern "C" int _Abort(const char*, const char*, int) {
    if (theCTState.nonInteractive) {
        std::fputs("Nointeractive mode - aborting.\n", stdout);
        std::fflush(stdout);
        std::abort();
    }
    std::exit(1);
}

extern "C" int crash(void) {
    std::fputs("Serious internal error; cannot continue.\n", stdout);
    std::fflush(stdout);
    std::exit(2);
}

extern "C" void crash_set_signal_mode(int) {}
extern "C" void exit_with_status(int status) { std::exit(status); }
extern "C" void run_exit_callbacks(int) {}
