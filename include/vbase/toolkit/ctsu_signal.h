/// \file
/// Signals: handler sets that install one handler for a list of signals and put back what they
/// replaced, the library's own signal and raise functions, and its 32-bit signal masks.
///
/// A handler set is prepared once (ctsu_init_signal_handlers), then installed and restored in pairs.
/// Restoring puts back each signal's complete previous action (handler, flags and mask), so a host's
/// own handlers come back exactly as they were. SIGALRM (14) never reaches the system: its handler is
/// kept in a slot of the library's own. Blocked-signal masks are not applied. Handler sets, the slot
/// and the process's handlers are process-wide and unlocked.
#pragma once

#include "vbase/export.h"

#include <stdint.h>

/// Results of the internal steps.
typedef enum ctsu_signal_status {
    CTSU_SIGNAL_DONE = 0,
    CTSU_SIGNAL_BAD_ARGUMENTS = 1,
    CTSU_SIGNAL_SYSTEM_ERROR = 2,
    CTSU_SIGNAL_APPLICATION_ERROR = 3,
    CTSU_SIGNAL_NOT_SUPPORTED = 4
} ctsu_signal_status;

/// A signal handler, as the C library's signal() takes it.
typedef void (*ctsu_signal_handler)(int signal);

/// The signal number of a descriptor that the platform does not support.
#define CTSU_SIGNAL_UNSUPPORTED (-1)
/// Room for a descriptor's name, terminator included.
#define CTSU_SIGNAL_NAME_SIZE 40

/// What to install for one signal, or what was there before.
typedef struct ctsu_signal_desc {
    int32_t signal;              ///< the signal number, CTSU_SIGNAL_UNSUPPORTED for none
    ctsu_signal_handler handler; ///< the handler
    uint32_t mask;               ///< a mask word of the caller's
    uint32_t blocked;            ///< signals to block while installed (not applied on this platform)
    uint32_t extra;              ///< a word of the caller's
    char name[CTSU_SIGNAL_NAME_SIZE];
} ctsu_signal_desc;

/// A set of handlers for a list of signals, with what they replaced.
typedef struct ctsu_handler_set {
    ctsu_signal_desc* new_descs;   ///< xar of count descriptors to install
    ctsu_signal_desc* saved_descs; ///< xar of count descriptors of what was replaced
    ctsu_signal_desc**
        saved_ptrs;      ///< xar of count pointers into saved_descs, null where nothing was installed
    void* saved_actions; ///< xar of count complete previous actions, used to restore
    int32_t count;       ///< number of signals
    int32_t in_use;      ///< installed and not yet restored
} ctsu_handler_set;

VB_BEGIN_C

/// Prepares the set for the n signals with one handler and a name (null or empty:
/// "ctsu_set_signal_handlers"; an unsupported signal's name gets "UNSUPPORTED"): 1, or 0 for a null
/// set, a null array or n below 1. The set's arrays are fresh: a set prepared before must first be
/// released with ctsu_free_signal_handlers.
VB_API int ctsu_init_signal_handlers(ctsu_handler_set* set, const int* signals, int n,
                                     ctsu_signal_handler handler, const char* name);
/// Installs the set's handlers, keeping what they replace: 1, or 0 for a null or empty set or one
/// already installed. A signal that cannot be installed is reported with perror and left as it was.
VB_API int ctsu_set_signal_handlers(ctsu_handler_set* set);
/// Puts back what the set's handlers replaced: 1, or 0 for a null, empty or not installed set.
VB_API int ctsu_restore_signal_handlers(ctsu_handler_set* set);
/// Frees the set's arrays (an installed set is restored first) and clears it.
VB_API void ctsu_free_signal_handlers(ctsu_handler_set* set);

/// Installs the handler for the signal (the C library's signal() semantics) and answers the previous
/// handler, or SIG_ERR. Signal 14 only swaps the library's SIGALRM slot.
VB_API ctsu_signal_handler orv_signal(int signal, ctsu_signal_handler handler);
/// Raises the signal in the calling thread with a trace on standard error: 1 when raised, 0 for -1
/// or when the raise fails.
VB_API int raise_signal(int signal);
/// Clears the mask; 0.
VB_API int ctsu_sigemptyset(uint32_t* mask);
/// 1 when the signal's bit (signal mod 32) is set in the mask; 0 for a null mask.
VB_API int ctsu_sigismember(int signal, const uint32_t* mask);

VB_END_C
