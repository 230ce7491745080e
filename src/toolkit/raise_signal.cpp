// PROVISIONAL: raising a signal over the C library's raise(); the signals work replaces the body.
#include "vbase/toolkit/raise_signal.h"

#include "vbase/toolkit/dbg.h"

#include <csignal>
#include <cstdio>

extern "C" int raise_signal(int signal) {
    if (signal == -1) return 0;
    dbg_fprintf(stderr, "RAISING SIGNAL : Signal number : %d\n", signal);
    if (std::raise(signal) != 0) {
        dbg_fprintf(stderr, "APPLICATION ERROR\n");
        return 0;
    }
    dbg_fprintf(stderr, "Raised Signal number : %d\n", signal);
    return 1;
}
