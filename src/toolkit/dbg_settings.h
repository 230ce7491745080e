// The host settings that the fatal stop, the exit path and the diagnostic printers read.
//
// They all start off (null or 0) and nothing in the library sets them; the library only reads them.
// The struct is internal (hidden): the library's own tests set it to reach the paths it guards.
#pragma once

#include "vbase/toolkit/dbg.h"

#include "platform/host.h"

#include <cstddef>

/// The fatal stop's hook: (message, source file, line); answering 0 cancels the stop.
using btkAbortHook = int (*)(const char* message, const char* sourceFile, int line);

struct dbgSettings {
    void (*exitHook)(int status) = nullptr;             ///< called by exit_with_status instead of exiting
    void (*const* exitCallbacks)(int status) = nullptr; ///< run once by run_exit_callbacks, in order
    size_t exitCallbackCount = 0;
    int orderDebug = 0;                ///< the ORDER_DEBUG switch
    int level = 0;                     ///< the debug level, 0 = none
    const int* activeLevels = nullptr; ///< further active levels
    size_t activeLevelCount = 0;
    int redirect = 0;                   ///< console text to "std.out" / "std.err"
    int fatalLog = 0;                   ///< fatal_error_log writes its reports
    int fatalCrash = 0;                 ///< fatal_error_log ends in crash
    const char* fatalLogName = nullptr; ///< log file; null or empty: the standard-error record
    int (*fatalFilter)(const char* function) = nullptr; ///< 0 spares a function the fatal crash

    /// Where debugger-bound console text goes. Linux has no debugger output channel, so there is
    /// none and the printers take the console branch even under a tracer.
    void (*debuggerOutput)(const char* text) = nullptr;
    bool (*debuggerAttached)() = vbp::DebuggerAttached;
};

/// The process's settings.
dbgSettings& dbg_settings();

/// Sets the abort hook under the abort lock; returns the previous hook.
btkAbortHook btk_set_abort_hook(btkAbortHook hook);

/// Fills a host description record from what the platform layer reports.
void dbg_fill_machine_info(machine_info* info, const vbp::OsVersion& os, const vbp::CpuDescription& cpu);
