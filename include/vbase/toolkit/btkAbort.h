/// \file
/// The fatal stop, the run-time switches and the process-exit path of the toolkit.
#pragma once

#include "vbase/export.h"

/// Run-time switches read from the environment at load: each byte is 1 when its variable exists.
class VB_API baselibState {
public:
    unsigned char nonInteractive = 0; ///< NOINTERACT
    unsigned char noExit = 0;         ///< NOEXIT
    unsigned char hardMemDebug = 0;   ///< HARDMEMDEBUG
};

/// The switches of this process.
VB_API extern baselibState theCTState;

VB_BEGIN_C

/// The fatal stop for a broken internal invariant. Returns (0) only when the abort hook cancels it.
VB_API int _Abort(const char* message, const char* sourceFile, int line);

/// The unrecoverable stop; returns 0 only in the signal mode.
VB_API int crash(void);
/// Sets the crash-by-signal switch.
VB_API void crash_set_signal_mode(int value);
/// Ends the process with the status (or calls the exit hook and returns).
VB_API void exit_with_status(int status);
/// Runs the exit callbacks once per process, then flushes the uniform file layer.
VB_API void run_exit_callbacks(int status);

VB_END_C
