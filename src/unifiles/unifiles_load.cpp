// Load and unload steps of the unifiles module (see loadsteps.h for the order).
#include "loadsteps.h"

void unifiles_load_registry() {}
void unifiles_unload_registry() {}
void unifiles_load_locations() {}
void unifiles_unload_locations() {}
