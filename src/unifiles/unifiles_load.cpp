// Load and unload steps of the unifiles module (see loadsteps.h for the order).
#include "loadsteps.h"
#include "unifiles/unifiles_parts_load.h"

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
    uni_unload();
    uniDirCache_unload();
    univfs_unload();
    unimem_unload();
}
