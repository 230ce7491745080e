// Load and unload steps of the net module (see loadsteps.h for the order).
#include "loadsteps.h"

#include "toolkit/btkDataCodecLoad.h"

// Sockets need no start-up here; the codec lock follows them.
void net_load_sockets() {
    btkDataCodec_LoadLock();
}

void net_unload_sockets() {
    btkDataCodec_Unload();
}

void net_load_client_cleanup() {}
void net_unload_client_cleanup() {}
