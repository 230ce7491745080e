/// \file
/// The process-wide threading state. The library only reads the switch; the host-support library turns
/// it on (see vbase/host/threading.h), after recording the main thread and creating the locks.
///
/// Private to the two libraries: the three functions below are exported for the host-support library
/// alone, which is built from the same sources at the same version and so shares this layout. Clients
/// have no declaration of them.
#pragma once

#include "vbase/export.h"

#include <atomic>
#include <cstdint>

namespace vbp {
class CriticalSection;
}

struct thrThreadingState {
    std::atomic<bool> enabled{false};          ///< the threading switch
    std::atomic<uint32_t> mainThreadId{0};     ///< the thread that counts as main while the switch is on
    int32_t mtCount = 0;                       ///< started threads not yet finished
    int32_t mtBase = 0;                        ///< running threads exempted from the count
    std::atomic<bool> mtFlag{false};           ///< count > base
    vbp::CriticalSection* mtLock = nullptr;    ///< guards count, base, flag and the memory manager switch
    vbp::CriticalSection* stateLock = nullptr; ///< guards the state of every thread object
    vbp::CriticalSection* poolLock = nullptr;  ///< guards the idle-worker list and worker states
    void* idleWorkers = nullptr;               ///< parked workers, oldest first
    std::atomic<bool> poolShutdown{false};     ///< once set, no worker parks again
};

/// The one threading state of the process.
VB_API thrThreadingState& thrThread_State();

/// The switch, as every operation of the thread library reads it.
inline bool thrThreadingOn() {
    return thrThread_State().enabled.load(std::memory_order_acquire);
}

/// A new critical section for the host's set-up of the enabled paths (the library never calls it).
VB_API vbp::CriticalSection* thrThread_NewLock();

/// A new, empty idle-worker list for the host's set-up (the library never calls it).
VB_API void* thrThread_NewWorkerList();
