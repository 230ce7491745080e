// Load and unload steps of the net module (see loadsteps.h for the order).
#include "loadsteps.h"

#include "net/BNFSConnectionPool.h"
#include "net/unibnfsLocation.h"
#include "toolkit/btkDataCodecLoad.h"

// Sockets need no start-up here; the codec lock follows them.
void net_load_sockets() {
    btkDataCodec_LoadLock();
}

void net_unload_sockets() {
    btkDataCodec_Unload();
}

// The network file client: the pool's lock and the root listing's lock.
void net_load_client_cleanup() {
    bnfsPool_Load();
    unibnfs_Load();
}

// Caching off (idle connections dropped), the pool and its lock, then the root listing's lock and
// the "bnfs" location.
void net_unload_client_cleanup() {
    bnfsPool_Unload();
    unibnfs_Unload();
}
