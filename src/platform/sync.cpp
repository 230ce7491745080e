/*
 * Implements a re-entrant lock, a counting semaphore and two kinds of event. The lock adds an
 * owner id and an entry count to a plain mutex. The others keep their state under a mutex and wait
 * on a condition variable with a predicate, so a spurious wake-up releases nobody.
 */
#include "platform/sync.h"

#include "platform/thread.h"

#include <chrono>

namespace vbp {

// The relaxed read is enough: only the calling thread ever stores its own id, so a match proves
// that it holds the mutex. count_ is changed only while the mutex is held.
void CriticalSection::Enter() {
    uint32_t self = CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++count_;
        return;
    }
    mutex_.lock();
    owner_.store(self, std::memory_order_relaxed);
    count_ = 1;
}

bool CriticalSection::TryEnter() {
    uint32_t self = CurrentThreadId();
    if (owner_.load(std::memory_order_relaxed) == self) {
        ++count_;
        return true;
    }
    if (!mutex_.try_lock()) return false;
    owner_.store(self, std::memory_order_relaxed);
    count_ = 1;
    return true;
}

// Only the owner may call this, once per successful entry.
void CriticalSection::Leave() {
    if (--count_ == 0) {
        // Cleared before the unlock; afterwards it could wipe out the id of the next owner.
        owner_.store(0, std::memory_order_relaxed);
        mutex_.unlock();
    }
}

void Semaphore::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return count_ > 0; });
    --count_;
}

bool Semaphore::WaitFor(uint64_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return count_ > 0; }))
        return false;
    --count_;
    return true;
}

bool Semaphore::Release(long n) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Subtracting from the maximum avoids overflow in count_ + n. With a maximum of 5 and a count
    // of 4, releasing 2 is refused since 4 > 3.
    if (n <= 0 || count_ > max_ - n) return false;
    count_ += n;
    if (n == 1)
        cv_.notify_one();
    else
        cv_.notify_all();
    return true;
}

// Every wake-up below notifies while holding the lock: a waiter may destroy the object as soon as
// its wait returns, so nothing may touch it after the lock is released.
void AutoResetEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sets do not add up: two of them before a wait release only one wait.
    set_ = true;
    cv_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

void AutoResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
    set_ = false;
}

bool AutoResetEvent::WaitFor(uint64_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return set_; })) return false;
    set_ = false;
    return true;
}

} // namespace vbp

namespace vbp {

void ManualResetEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    cv_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::IsSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_;
}

void ManualResetEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag stays set, so later waits pass too.
    cv_.wait(lock, [this] { return set_; });
}

} // namespace vbp
