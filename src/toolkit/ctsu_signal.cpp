// Signal handler sets, the library's signal and raise functions, and its 32-bit masks.
//
// The library installs nothing of its own: it installs only the handlers a caller hands it, and a
// handler set puts back the complete previous action of each signal it replaced, flags included.
#include "vbase/toolkit/ctsu_signal.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/xar.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <signal.h>

namespace {

constexpr int kAlarm = 14; // SIGALRM stays in the library's own slot
constexpr const char* kDefaultName = "ctsu_set_signal_handlers";
constexpr const char* kUnsupported = "UNSUPPORTED";
constexpr size_t kUnsupportedAt = 27; // names this long or longer get the mark written over 27..37

ctsu_signal_handler g_alarmSlot = nullptr;

/// The handler of an action, whichever form it was installed in.
ctsu_signal_handler handlerOf(const struct sigaction& a) {
    if (a.sa_flags & SA_SIGINFO) // answered as the handler word, as signal() would
        return reinterpret_cast<ctsu_signal_handler>(reinterpret_cast<void (*)(void)>(a.sa_sigaction));
    return a.sa_handler;
}

/// Installs the handler with the C library's signal() semantics (restarting, not reset on
/// delivery), keeping the complete previous action in *previous when given.
ctsu_signal_handler install(int signal, ctsu_signal_handler handler, struct sigaction* previous) {
    if (signal == kAlarm) {
        ctsu_signal_handler old = g_alarmSlot;
        g_alarmSlot = handler;
        if (previous) {
            std::memset(previous, 0, sizeof *previous);
            previous->sa_handler = old;
        }
        return old;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction old {};
    if (sigaction(signal, &action, &old) != 0) return SIG_ERR;
    if (previous) *previous = old;
    return handlerOf(old);
}

/// Sets one descriptor's action, saving what was there.
int setAction(const ctsu_signal_desc* d, ctsu_signal_desc* saved, struct sigaction* previous) {
    if (!d) return CTSU_SIGNAL_DONE;
    if (d->signal == CTSU_SIGNAL_UNSUPPORTED) {
        saved->signal = CTSU_SIGNAL_UNSUPPORTED;
        return CTSU_SIGNAL_NOT_SUPPORTED;
    }
    ctsu_signal_handler old = install(d->signal, d->handler, previous);
    if (old == SIG_ERR) return CTSU_SIGNAL_SYSTEM_ERROR;
    saved->signal = d->signal;
    saved->handler = old;
    return CTSU_SIGNAL_DONE;
}

/// Puts back one saved action.
int restoreAction(const ctsu_signal_desc* saved, const struct sigaction* previous) {
    if (saved->signal == CTSU_SIGNAL_UNSUPPORTED) return CTSU_SIGNAL_NOT_SUPPORTED;
    if (saved->signal == kAlarm) {
        g_alarmSlot = saved->handler;
        return CTSU_SIGNAL_DONE;
    }
    return sigaction(saved->signal, previous, nullptr) == 0 ? CTSU_SIGNAL_DONE : CTSU_SIGNAL_SYSTEM_ERROR;
}

struct sigaction* actionsOf(ctsu_handler_set* set) {
    return static_cast<struct sigaction*>(set->saved_actions);
}

} // namespace

extern "C" {

int ctsu_init_signal_handlers(ctsu_handler_set* set, const int* signals, int n, ctsu_signal_handler handler,
                              const char* name) {
    if (!set || !signals || n < 1) return 0;
    if (!name || !*name) name = kDefaultName;
    set->count = n;
    set->in_use = 0;
    set->new_descs = static_cast<ctsu_signal_desc*>(xar_alloc(n, sizeof(ctsu_signal_desc), 1));
    set->saved_ptrs = static_cast<ctsu_signal_desc**>(xar_alloc(n, sizeof(ctsu_signal_desc*), 1));
    set->saved_descs = static_cast<ctsu_signal_desc*>(xar_alloc(n, sizeof(ctsu_signal_desc), 1));
    set->saved_actions = xar_alloc(n, sizeof(struct sigaction), 1);
    for (int i = n - 1; i >= 0; --i) {
        ctsu_signal_desc& d = set->new_descs[i];
        d.signal = signals[i];
        d.handler = handler;
        d.mask = d.blocked = d.extra = 0;
        std::memset(d.name, 0, sizeof d.name);
        std::strncpy(d.name, name, sizeof d.name - 1);
        if (d.signal == CTSU_SIGNAL_UNSUPPORTED) {
            size_t len = std::strlen(d.name);
            std::memcpy(d.name + (len < kUnsupportedAt ? len : kUnsupportedAt), kUnsupported,
                        std::strlen(kUnsupported));
        }
    }
    return 1;
}

int ctsu_set_signal_handlers(ctsu_handler_set* set) {
    if (!set || set->count < 1 || !set->new_descs || !set->saved_ptrs) return 0;
    if (set->in_use) {
        dbg_err_crash("ctsu_set_signal_handlers", "Handlers already in use.");
        return 0;
    }
    set->in_use = 1;
    for (int i = set->count - 1; i >= 0; --i) {
        if (set->saved_ptrs[i])
            dbg_err_crash("ctsu_set_signal_handlers", "Set handlers twice without intervening restore");
        const ctsu_signal_desc& d = set->new_descs[i];
        ctsu_signal_desc& saved = set->saved_descs[i];
        bool installed = true;
        if (d.signal == CTSU_SIGNAL_UNSUPPORTED) {
            saved.signal = CTSU_SIGNAL_UNSUPPORTED;
        } else {
            std::memset(&saved, 0, sizeof saved);
            int status = setAction(&d, &saved, &actionsOf(set)[i]);
            if (status != CTSU_SIGNAL_DONE && status != CTSU_SIGNAL_NOT_SUPPORTED) {
                std::perror("INSTALL_SIGNAL_HANDLER : Failed in Install");
                installed = false;
            }
        }
        // Blocking signals while installed is not supported here, which counts as done.
        if (installed && d.blocked) saved.blocked = 0;
        set->saved_ptrs[i] = installed ? &saved : nullptr;
    }
    return 1;
}

int ctsu_restore_signal_handlers(ctsu_handler_set* set) {
    if (!set || !set->saved_ptrs || set->count < 1) return 0;
    if (!set->in_use) {
        dbg_err_crash("ctsu_restore_signal_handlers", "Can't restore handlers twice.");
        return 0;
    }
    set->in_use = 0;
    for (int i = set->count - 1; i >= 0; --i) {
        ctsu_signal_desc* saved = set->saved_ptrs[i];
        if (!saved) continue;
        int status = restoreAction(saved, &actionsOf(set)[i]);
        if (status != CTSU_SIGNAL_DONE && status != CTSU_SIGNAL_NOT_SUPPORTED)
            std::perror("INSTALL_SIGNAL_HANDLER : Failed in Restore");
        set->saved_ptrs[i] = nullptr;
    }
    return 1;
}

void ctsu_free_signal_handlers(ctsu_handler_set* set) {
    if (!set) return;
    if (set->in_use) ctsu_restore_signal_handlers(set);
    xar_free(&set->new_descs);
    xar_free(&set->saved_descs);
    xar_free(&set->saved_ptrs);
    xar_free(&set->saved_actions);
    set->count = 0;
}

ctsu_signal_handler orv_signal(int signal, ctsu_signal_handler handler) {
    return install(signal, handler, nullptr);
}

int raise_signal(int signal) {
    if (signal == -1) return 0;
    dbg_fprintf(stderr, "RAISING SIGNAL : Signal number : %d\n", signal);
    if (std::raise(signal) != 0) {
        dbg_fprintf(stderr, "APPLICATION ERROR\n");
        return 0;
    }
    dbg_fprintf(stderr, "Raised Signal number : %d\n", signal);
    return 1;
}

int ctsu_sigemptyset(uint32_t* mask) {
    if (mask) *mask = 0;
    return 0;
}

int ctsu_sigismember(int signal, const uint32_t* mask) {
    if (!mask) return 0;
    return (*mask >> (static_cast<unsigned>(signal) & 31u)) & 1u;
}

} // extern "C"
