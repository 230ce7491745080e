// The codec lock and the clean-up of the codec singletons, run by the socket load step (the codec
// lock follows socket start-up in the load order).
#pragma once

/// Makes the lock under which the codec singletons are created.
void btkDataCodec_LoadLock();
/// Deletes every codec singleton under the lock, then the lock.
void btkDataCodec_Unload();
