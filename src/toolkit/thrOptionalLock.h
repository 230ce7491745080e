/// \file
/// `thrOptionalLock`: the guard of the library's optional locks, those that exist only once threading
/// is switched on, or that are taken only while a switch says more than one thread runs.
#pragma once

#include "vbase/toolkit/thrMutex.h"

#include "platform/sync.h"

/// Holds a lock for its lifetime when there is one and the caller asks for it. Whether it locked is
/// decided once, at construction, so a switch that changes while the lock is held never unbalances
/// it. Compared to thrMutexLocker, which always locks its mutex, it takes a lock that may be null
/// and a condition; it serves thrMutex and the platform's critical sections alike.
template <class Lock> class thrOptionalLock {
public:
    /// Locks `lock` when it is not null and `wanted` holds.
    explicit thrOptionalLock(Lock* lock, bool wanted = true) : lock_(wanted ? lock : nullptr) {
        if (lock_) Acquire(*lock_);
    }
    ~thrOptionalLock() {
        if (lock_) Release(*lock_);
    }
    thrOptionalLock(const thrOptionalLock&) = delete;
    thrOptionalLock& operator=(const thrOptionalLock&) = delete;

private:
    static void Acquire(thrMutex& m) { m.Lock(); }
    static void Release(thrMutex& m) { m.Unlock(); }
    static void Acquire(vbp::CriticalSection& cs) { cs.Enter(); }
    static void Release(vbp::CriticalSection& cs) { cs.Leave(); }

    Lock* lock_;
};
