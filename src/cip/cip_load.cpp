// Load and unload steps of the cip module (see loadsteps.h for the order).
#include "loadsteps.h"

void cip_load_core() {}
void cip_unload_core() {}
void cip_load_services() {}
void cip_unload_services() {}
