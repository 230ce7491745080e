// The operation that turns the library's threading on.
#include "vbase/host/threading.h"

#include "toolkit/thrState.h"

#include <sys/syscall.h>
#include <unistd.h>

extern "C" int vbase40_enable_threading(void) {
    thrThreadingState& s = thrThread_State();
    if (s.enabled.load()) return 1;
    // The thread making this call is recorded as the main one.
    s.mainThreadId.store(static_cast<uint32_t>(::syscall(SYS_gettid)));
    // Locks left from a failed attempt are kept, so a retry makes only the missing ones.
    if (!s.mtLock) s.mtLock = thrThread_NewLock();
    if (!s.stateLock) s.stateLock = thrThread_NewLock();
    if (!s.poolLock) s.poolLock = thrThread_NewLock();
    if (!s.idleWorkers) s.idleWorkers = thrThread_NewWorkerList();
    if (!s.mtLock || !s.stateLock || !s.poolLock || !s.idleWorkers) return 0;
    // Set last with release order: a thread that acquires the flag also sees the locks.
    s.enabled.store(true, std::memory_order_release);
    return 1;
}
