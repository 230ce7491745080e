/// \file
/// The load and unload steps of each module, called in order by src/library.cpp.
///
/// Each step is defined in its module's <module>_load.cpp. A step of a part that holds nothing yet is
/// present and empty, so that filling it in never changes the order.
#pragma once

// Before step 1: the file layers register their hooks into the toolkit (toolkit/btkLayerHooks.h):
// the uniform file layer its exit flush, the file-access layer the operations of the toolkit's own
// files (the fatal-error log, the language resource file, the console redirect files). Withdrawn
// after the last unload step.
void unifiles_load_exit_flush();
void unifiles_unload_exit_flush();
void fileaccess_load_toolkit_files();
void fileaccess_unload_toolkit_files();
// Then the model-file module hands the file-access layer its look-up of subtype numbers
// (fileaccess/ofauni_hooks.h); withdrawn before the toolkit's hooks.
void modelfile_load_hooks();
void modelfile_unload_hooks();

// Step 1: the journal's process-wide state and name counters; the kernel's type records.
void journal_load_state();
void journal_unload_state();
void kernelapi_load_types();

// Step 2: the location registry; the object model's lock, basic, exception and container records.
void unifiles_load_registry();
void unifiles_unload_registry();
void cip_load_core();
void cip_unload_core();

// Step 3: the toolkit's switches, static mutexes, arrays and singletons, the language set-up.
void toolkit_load();
void toolkit_unload();

// Step 4: socket start-up.
void net_load_sockets();
void net_unload_sockets();

// Step 5: the "mem", "mempipe" and "vfs" locations and the directory cache.
void unifiles_load_locations();
void unifiles_unload_locations();

// Step 6: the exit clean-up of the network file client.
void net_load_client_cleanup();
void net_unload_client_cleanup();

// Step 7: the service libraries' records, the default calendar-time format, the containers' map.
void cip_load_services();
void cip_unload_services();
void toolkit_load_late();
void toolkit_unload_late();
