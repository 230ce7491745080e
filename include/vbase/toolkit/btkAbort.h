/// \file
/// The fatal stop, the run-time switches and the process-exit path of the toolkit.
///
/// `_Abort` is where every broken internal invariant of the library ends; `crash` is the
/// unrecoverable stop of the procedural code, and `exit_with_status` the one way it ends the process.
#pragma once

#include "vbase/export.h"

/// Run-time switches read from the environment at load: each byte is 1 when its variable exists,
/// even with an empty value.
class VB_API baselibState {
public:
    unsigned char nonInteractive = 0; ///< NOINTERACT: the fatal stop aborts (SIGABRT) instead of exiting
    unsigned char noExit = 0;         ///< NOEXIT: read by the modules that load the library
    unsigned char hardMemDebug = 0;   ///< HARDMEMDEBUG: read by the modules that load the library
};

/// The switches of this process, filled at load before any exported function runs.
VB_API extern baselibState theCTState;

VB_BEGIN_C

/// The fatal stop for a broken internal invariant. The message, source file and line go only to
/// the host's abort hook; when the hook answers 0 the stop is cancelled and 0 is returned. Otherwise
/// a non-interactive process prints "Nointeractive mode - aborting." and aborts (SIGABRT); an
/// interactive one exits with status 1.
VB_API int _Abort(const char* message, const char* sourceFile, int line);

/// The unrecoverable stop: with ALLOW_CRASH set it aborts (SIGABRT); in the signal mode it raises
/// signal 11 and returns 0; otherwise it reports the serious error and exits with status 2.
VB_API int crash(void);
/// Sets the crash-by-signal switch (non-zero: `crash` raises signal 11 instead of exiting).
VB_API void crash_set_signal_mode(int value);
/// Ends the process with the status, after comparing it with ORV_EXPECTED_EXIT_STATUS (an equal
/// status becomes 0). Returns only when the host's exit hook is set and returns.
VB_API void exit_with_status(int status);
/// Runs the exit callbacks once per process, then flushes the uniform file layer.
VB_API void run_exit_callbacks(int status);

VB_END_C
