// Load and unload order of the whole library.
//
// C++ does not order static initialisers across files, so this is the library's only load-time
// entry: one constructor that runs every module's load step in the library's fixed order, and one
// destructor that runs the unload steps in reverse. What must exist earlier than its step (the type
// map, the basic type records) is made on first request by its own module.

#include "loadsteps.h"

namespace {

struct Step {
    const char* name;
    void (*load)();
    void (*unload)();
};

const Step kSteps[] = {
    // The file layers' hooks into the toolkit, and the model-file module's into the file-access
    // layer, come first and go last. They only store pointers, so that a fatal-error log, a resource
    // read or an exit flush in any later step goes through the file layers just as every call after
    // load does.
    {"exit flush of the uniform files", unifiles_load_exit_flush, unifiles_unload_exit_flush},
    {"file-access operations of the toolkit's files", fileaccess_load_toolkit_files,
     fileaccess_unload_toolkit_files},
    {"model-file subtype look-up of the file-access layer", modelfile_load_hooks, modelfile_unload_hooks},
    {"journal state", journal_load_state, journal_unload_state},
    {"kernel type records", kernelapi_load_types, nullptr},
    {"location registry", unifiles_load_registry, unifiles_unload_registry},
    {"object model core", cip_load_core, cip_unload_core},
    {"toolkit", toolkit_load, toolkit_unload},
    {"sockets", net_load_sockets, net_unload_sockets},
    {"file locations", unifiles_load_locations, unifiles_unload_locations},
    {"network file client", net_load_client_cleanup, net_unload_client_cleanup},
    {"service libraries", cip_load_services, cip_unload_services},
    {"toolkit late statics", toolkit_load_late, toolkit_unload_late},
};

bool g_loaded = false;

__attribute__((constructor(101))) void vbase40_load() {
    for (const Step& s : kSteps)
        s.load();
    g_loaded = true;
}

__attribute__((destructor(101))) void vbase40_unload() {
    if (!g_loaded) return;
    g_loaded = false;
    for (auto i = sizeof kSteps / sizeof kSteps[0]; i-- > 0;) {
        if (kSteps[i].unload) kSteps[i].unload();
    }
}

} // namespace
