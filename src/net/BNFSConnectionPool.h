// The connection pool's load and unload halves and what the tests look at. Private to the library and
// its tests.
#pragma once

#include <cstddef>

class BNFSConnection;

/// Makes the pool's lock (load step 6).
void bnfsPool_Load();
/// Switches caching off (dropping every idle connection), frees the list and destroys the lock;
/// connections still in use are left to their users.
void bnfsPool_Unload();

/// The clock the reuse window is measured with, in seconds; null restores the wall clock.
void bnfsPool_SetClock(double (*now)());
/// Connections in the pool.
size_t bnfsPool_Count();
/// True when the connection is in the pool.
bool bnfsPool_Holds(const BNFSConnection* connection);
