// The thread library's internals that its sources and the library's own tests share: the priority
// mapping and the worker pool's test hooks.
#pragma once

#include "vbase/toolkit/thrThread.h"

#include <cstdint>

/// The nice value of a thread priority; an unrecognised priority is a fatal error.
int thrPriorityNice(thrThreadPriority priority);

/// Test hook: the idle time after which a worker beyond the third parked one ends (60000 ms).
void thrWorkerSetIdleTimeoutForTesting(uint32_t milliseconds);
/// The number of parked workers (under the pool lock).
int thrWorkerParkedCount(void);
/// Test hook: every parked worker leaves the pool and ends, so that the next start makes a new one.
void thrWorkerEndParkedForTesting(void);
