/// \file
/// The model-file lock: guards the compatibility table and the structure counters. A mutex made on
/// first use under the toolkit's global lock; like every toolkit lock it does nothing while the
/// threading switch is off.
#pragma once

class thrMutex;

/// The lock, made on first use.
thrMutex* ugc_lock_mutex();

/// Holds the model-file lock for a scope.
class ugcLocker {
public:
    ugcLocker();
    ~ugcLocker();
    ugcLocker(const ugcLocker&) = delete;
    ugcLocker& operator=(const ugcLocker&) = delete;
};
