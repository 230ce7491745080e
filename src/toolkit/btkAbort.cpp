// The fatal stop, the unrecoverable stop and the process-exit path.
#include "vbase/toolkit/btkAbort.h"

#include "toolkit/btkLayerHooks.h"
#include "toolkit/dbg_settings.h"
#include "vbase/toolkit/ctsu_signal.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/orv_sprintf.h"
#include "vbase/toolkit/thrMutex.h"

#include "platform/env.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

baselibState theCTState;

namespace {

thrMutex* g_abortLock = nullptr; // guards the read of the abort hook
btkAbortHook g_abortHook = nullptr;
int g_allowCrash = 0;    // set once ALLOW_CRASH has been seen
int g_crashBySignal = 0; // set through crash_set_signal_mode
bool g_exitCallbacksRun = false;
// Set by the first stop that ends the process. A stop reached again while the process is already
// ending (an atexit handler or a static destructor breaking an invariant) must not call exit()
// a second time: it flushes and leaves at once.
std::atomic<bool> g_stopping{false};

[[noreturn]] void endProcess(int status) {
    if (g_stopping.exchange(true)) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    std::exit(status);
}

// The non-continuable stop: the message is flushed before the process aborts (SIGABRT).
[[noreturn]] void abortProcess() {
    std::fflush(nullptr);
    std::abort();
}

// Reads ORV_EXPECTED_EXIT_STATUS as a decimal int: leading and trailing blanks, an optional sign
// and at least one digit; anything else, or a value outside the int range, is no expected status.
bool expectedStatus(int& out) {
    const char* text = vbp::EnvGet("ORV_EXPECTED_EXIT_STATUS");
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || !std::isdigit(static_cast<unsigned char>(end[-1])) || errno == ERANGE || v < INT_MIN ||
        v > INT_MAX)
        return false;
    while (std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end) return false;
    out = static_cast<int>(v);
    return true;
}

} // namespace

dbgSettings& dbg_settings() {
    static dbgSettings settings; // constant-initialised: everything off
    return settings;
}

btkAbortHook btk_set_abort_hook(btkAbortHook hook) {
    thrStaticMutexLocker lock(g_abortLock);
    btkAbortHook old = g_abortHook;
    g_abortHook = hook;
    return old;
}

void toolkit_load_abort() {
    theCTState.nonInteractive = vbp::EnvExists("NOINTERACT");
    theCTState.noExit = vbp::EnvExists("NOEXIT");
    theCTState.hardMemDebug = vbp::EnvExists("HARDMEMDEBUG");
    g_abortLock = new thrMutex(0);
}

void toolkit_unload_abort() {
    thrMutex* lock = g_abortLock;
    g_abortLock = nullptr;
    delete lock;
}

extern "C" int _Abort(const char* message, const char* sourceFile, int line) {
    btkAbortHook hook;
    {
        thrStaticMutexLocker lock(g_abortLock);
        hook = g_abortHook;
    }
    if (hook && hook(message, sourceFile, line) == 0) return 0;
    if (theCTState.nonInteractive) {
        std::fputs("Nointeractive mode - aborting.\n", stdout);
        abortProcess();
    }
    endProcess(1);
}

extern "C" int crash(void) {
    if (!g_allowCrash && vbp::EnvExists("ALLOW_CRASH")) {
        g_allowCrash = 1;
        dbg_printf("Allowing Crash: get_auto_traceback_flag()\n");
    }
    if (g_allowCrash) {
        dbg_printf("Allowing crash: crash()\n");
        abortProcess();
    }
    if (g_crashBySignal) {
        raise_signal(11);
        return 0;
    }
    dbg_printf("Serious internal error; cannot continue.\n");
    run_exit_callbacks(2);
    exit_with_status(2);
    return 0; // only when the host's exit hook returns
}

extern "C" void crash_set_signal_mode(int value) {
    g_crashBySignal = value;
}

extern "C" void run_exit_callbacks(int status) {
    if (!g_exitCallbacksRun) {
        g_exitCallbacksRun = true;
        const dbgSettings& s = dbg_settings();
        for (size_t i = 0; i < s.exitCallbackCount; ++i)
            s.exitCallbacks[i](status);
    }
    btk_run_exit_flush(); // the uniform file layer's files, once that layer is loaded
}

extern "C" void exit_with_status(int status) {
    int expected = 0;
    if (expectedStatus(expected)) {
        if (status != 0 || expected != 0) orv_printf("Status - expected: %d, actual: %d\n", expected, status);
        if (status == expected) status = 0;
    }
    if (void (*hook)(int) = dbg_settings().exitHook) {
        hook(status);
        return;
    }
    endProcess(status);
}
