// Load and unload steps of the net module (see loadsteps.h for the order).
#include "loadsteps.h"

void net_load_sockets() {}
void net_unload_sockets() {}
void net_load_client_cleanup() {}
void net_unload_client_cleanup() {}
