/// \file
/// The thread library's locks and semaphores behind the process-wide threading switch.
///
/// While the switch is off (from load to unload unless the host turns it on) every lock, unlock,
/// semaphore and event operation returns at once. With it on, a thrMutex is a critical section with
/// an owner and a depth; a recursive one counts relocks by its owner, a non-recursive one treats a
/// relock by its owner (or an unlock by anybody else) as a fatal misuse.
#pragma once

#include "vbase/export.h"

#include <atomic>
#include <cstdint>

namespace vbp {
class CriticalSection;
class Semaphore;
} // namespace vbp

class thrCThread;
class thrLocalObject;
class thrMutex;
class thrSemaphoreNative;
class thrSemaphoreNew;

/// Base of every class of the thread library. Each cast answers the object in the class it names and
/// is a fatal error everywhere else.
class VB_API thrBaseObject {
public:
    virtual thrCThread* AsCThread();
    virtual thrLocalObject* AsLocalObject();
    virtual thrMutex* AsMutex();
    virtual thrSemaphoreNative* AsSemaphoreNative();
    virtual thrSemaphoreNew* AsSemaphoreNew();
    virtual ~thrBaseObject();
};

/// A lock, recursive (kind 1) or not (kind 0), registered in the process-wide mutex list.
class VB_API thrMutex : public thrBaseObject {
public:
    explicit thrMutex(int kind);
    /// A recursive mutex.
    thrMutex();
    ~thrMutex() override;
    thrMutex(const thrMutex&) = delete;
    thrMutex& operator=(const thrMutex&) = delete;

    thrMutex* AsMutex() override { return this; }

    void Lock();
    void Unlock();

    bool IsConstructed() const { return constructed_.load(std::memory_order_acquire); }
    bool IsRecursive() const { return kind_ == 1; }
    /// The owner's thread id, 0 when free.
    uint32_t Owner() const { return owner_.load(std::memory_order_relaxed); }
    /// The owner's locks beyond the first.
    uint32_t Depth() const { return depth_; }

private:
    bool Active();

    vbp::CriticalSection* cs_;
    int kind_;
    uint32_t depth_ = 0;
    // Atomic so that the store at the start of destruction survives (statics are read after it).
    std::atomic<bool> constructed_{false};
    bool threadingSeen_;
    std::atomic<uint32_t> owner_{0};
};

/// A thrMutex that is always recursive.
class VB_API thrRecursiveMutex : public thrMutex {
public:
    thrRecursiveMutex() : thrMutex(1) {}
};

/// A recursive mutex with a counted wake-up for the waiters its users register.
class VB_API thrEventMutex : public thrMutex {
public:
    thrEventMutex();
    ~thrEventMutex() override;
    /// Wakes every waiter counted at the moment of the call (switch on); under the mutex itself.
    void SignalAll();
    /// Counts the caller as a waiter (call while holding the mutex).
    void AddWaiter();
    /// Waits for one wake-up and leaves the waiter count (call after unlocking).
    void WaitSignal();
    int Waiters() const { return waiters_; }
    virtual bool Answer(unsigned char value) { return value != 0; }

private:
    vbp::Semaphore* event_;
    std::atomic<int> waiters_{0};
};

/// A counting semaphore (initial 0, maximum 10000) with a waiter count under its own mutex.
class VB_API thrSemaphoreNative : public thrBaseObject {
public:
    thrSemaphoreNative();
    ~thrSemaphoreNative() override;
    thrSemaphoreNative* AsSemaphoreNative() override { return this; }
    void Wait();
    void Release();
    int Waiters() const { return waiters_; }

private:
    vbp::Semaphore* sem_;
    thrMutex mutex_{0};
    std::atomic<int> waiters_{0};
};

/// Locks a mutex for its lifetime.
class thrMutexLocker {
public:
    explicit thrMutexLocker(thrMutex* m) : m_(m) { m_->Lock(); }
    ~thrMutexLocker() { m_->Unlock(); }
    thrMutexLocker(const thrMutexLocker&) = delete;
    thrMutexLocker& operator=(const thrMutexLocker&) = delete;

private:
    thrMutex* m_;
};

/// Locks a static mutex for its lifetime, but only while the mutex is constructed: it may guard
/// statics before their construction and after their destruction.
class thrStaticMutexLocker {
public:
    explicit thrStaticMutexLocker(thrMutex* m) : m_(m), locked_(m && m->IsConstructed()) {
        if (locked_) m_->Lock();
    }
    ~thrStaticMutexLocker() {
        if (locked_ && m_->IsConstructed()) m_->Unlock();
    }
    thrStaticMutexLocker(const thrStaticMutexLocker&) = delete;
    thrStaticMutexLocker& operator=(const thrStaticMutexLocker&) = delete;

private:
    thrMutex* m_;
    bool locked_;
};

/// Writes the multi-threading fatal report to standard error and ends in the fatal stop.
[[noreturn]] VB_API void thrFatalError(const char* text);

/// The library's global non-recursive lock (null outside load and unload).
VB_API thrMutex* thrGlobalMutexGet();
