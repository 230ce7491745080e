/// \file
/// Locks and wait objects of the platform layer, over pthreads.
///
/// CriticalSection is the lock under every toolkit mutex: re-entrant for its owner, with an owner
/// id and a recursion count. Semaphore is a counting semaphore with a maximum count; AutoResetEvent
/// releases one waiter per Set and otherwise stays set until a wait consumes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vbp {

/// A re-entrant lock with its owner's thread id and recursion count.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    /// Enters only when no other thread owns the lock; true when entered.
    bool TryEnter();
    void Leave();
    /// The owning thread's id, 0 when nobody holds the lock.
    uint32_t Owner() const { return owner_.load(std::memory_order_relaxed); }
    /// The owner's entries (0 when free).
    uint32_t RecursionCount() const { return count_; }

private:
    std::mutex mutex_;
    std::atomic<uint32_t> owner_{0};
    uint32_t count_ = 0;
};

/// A counting semaphore; a release that would pass the maximum is refused.
class Semaphore {
public:
    Semaphore(long initial, long maximum) : count_(initial), max_(maximum) {}
    /// Waits until the count is above 0, then lowers it.
    void Wait();
    /// Waits at most the given milliseconds; false on time-out.
    bool WaitFor(uint64_t milliseconds);
    /// Raises the count by n; false (and no change) when it would pass the maximum.
    bool Release(long n = 1);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_;
    long max_;
};

/// An event that, once set, releases exactly one wait and then resets itself.
class AutoResetEvent {
public:
    void Set();
    void Reset();
    void Wait();
    /// Waits at most the given milliseconds; false on time-out.
    bool WaitFor(uint64_t milliseconds);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

} // namespace vbp

namespace vbp {

/// An event that stays set until reset; every wait passes while it is set.
class ManualResetEvent {
public:
    void Set();
    void Reset();
    bool IsSet();
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool set_ = false;
};

} // namespace vbp
