// A client's view of the toolkit's diagnostics: a report line and the description of the host.
#include "vbase/toolkit/dbg.h"

int main() {
    dbg_print_pair("diagnostics", "the base library reports through dbg_print_pair");
    const machine_info* info = dbg_machine_info();
    dbg_printf("operating system: %s %s (build %s)\n", info->os_name, info->os_version, info->os_build);
    dbg_printf("processor:%s\n", info->processor);
    return 0;
}
