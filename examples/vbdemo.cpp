// A small client of the library: what a kernel module sees of the base library today.
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/thrlib.h"

int main() {
    dbg_print_pair("vbdemo", "base library loaded");
    dbg_printf("threading enabled: %d, main thread: %d\n", thrThread_IsEnabled(), thrThread_IsMainThread());
    return 0;
}
