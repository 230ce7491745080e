// Load and unload steps of the kernelapi module (see loadsteps.h for the order).
#include "loadsteps.h"

void kernelapi_load_types() {}
