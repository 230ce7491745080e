// Load and unload steps of the journal module (see loadsteps.h for the order).
#include "loadsteps.h"

void journal_load_state() {}
void journal_unload_state() {}
