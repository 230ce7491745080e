// Load and unload steps of the unifiles module (see loadsteps.h for the order).
#include "loadsteps.h"

// The parts' own steps, each defined beside its part.
void unilocation_load_registry();   // the registry's id map
void unilocation_unload_registry(); // frees the entries, never the locations
void uniKernel_load();              // the kernel table and its lock
void uniKernel_unload();
void unimem_load(); // the "mem" and "mempipe" instances
void unimem_unload();
void univfs_load(); // the "vfs" instance
void univfs_unload();
void uniDirCache_load(); // the directory cache, from UNI_DIR_CACHE
void uniDirCache_unload();

void unifiles_load_registry() {
    unilocation_load_registry();
    uniKernel_load();
}
void unifiles_unload_registry() {
    uniKernel_unload();
    unilocation_unload_registry();
}
void unifiles_load_locations() {
    unimem_load();
    univfs_load();
    uniDirCache_load();
}
void unifiles_unload_locations() {
    uniDirCache_unload();
    univfs_unload();
    unimem_unload();
}
