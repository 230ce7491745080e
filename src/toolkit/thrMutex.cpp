// The threading switch, the toolkit mutexes, semaphores, the multi-thread section count and the flat
// lock interface.
#include "vbase/toolkit/thrMutex.h"

#include "toolkit/thrMTSafeStatics.h"
#include "toolkit/thrOptionalLock.h"
#include "toolkit/thrRegistry.h"
#include "toolkit/thrState.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/dsStringMap.h"
#include "vbase/toolkit/thrlib.h"

#include "platform/sync.h"
#include "platform/thread.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// Implements the toolkit's mutexes, event mutex and counting semaphore, whose lock, wait and
// release calls return at once until the switch in thrThread_State() is on. A thrMutex lays an
// owner id and a re-entry depth over a platform critical section and stays in the mutex registry
// while it lives. Separately, a count of multi-thread sections is weighed against a base to drive
// a flag and the memory manager's locking. The extern "C" functions forward to these objects, and
// the load and unload functions bracket the life of the global mutex and of the set of statics.
extern "C" void memmgr_lock_switch(int delta);

namespace {

const char kThreadlibSource[] = "basictk/baselib/threadlibsrc/threadlib";
// The most releases a thread-library semaphore holds.
constexpr long kSemaphoreMaximum = 10000;
const char kMisuse[] = "Thread can't lock non-recursive mutex twice or unlock non-locked mutex";

// Null before load and after unload; thrMutex_LockGlobal and thrMutex_UnlockGlobal test for that
// and then do nothing.
thrMutex* g_globalMutex = nullptr;

[[noreturn]] void castFailure(const char* message, int line) {
    _Abort(message, kThreadlibSource, line);
    // The abort hook may cancel the stop, but a failed cast has nothing sound to answer.
    std::abort();
}

// Recomputes the MT flag and tells the memory manager, inside the MT-section lock.
void mtUpdate(int32_t countDelta, int32_t baseDelta) {
    thrThreadingState& s = thrThread_State();
    // mtLock may still be null, in which case the guard takes no lock and the update runs
    // unguarded.
    thrOptionalLock lock(s.mtLock);
    s.mtCount += countDelta;
    s.mtBase += baseDelta;
    // The comparison is strict: count 2 over base 1 sets the flag and passes 1 on, while count 2
    // over base 2 clears it and passes 0.
    s.mtFlag.store(s.mtCount > s.mtBase, std::memory_order_release);
    memmgr_lock_switch(s.mtCount - s.mtBase);
}

} // namespace

thrThreadingState& thrThread_State() {
    // Being local to the function, the state is ready at the first call, whatever order static
    // objects are constructed in.
    static thrThreadingState state; // trivially constructed: zero at load
    return state;
}

vbp::CriticalSection* thrThread_NewLock() {
    return new (std::nothrow) vbp::CriticalSection;
}

// Does not return: the final abort() holds even if _Abort comes back, and Lock and Unlock rely on
// that. Each line is flushed at once so that it is out before the process stops.
void thrFatalError(const char* text) {
    std::fputs("FATAL MULTI-THREADING ERROR DETECTED!\n", stderr);
    std::fflush(stderr);
    std::fprintf(stderr, "DESCRIPTION: %s\n", text ? text : "");
    std::fflush(stderr);
    std::fputs("APPLICATION TERMINATED...\n", stderr);
    std::fflush(stderr);
    _Abort(nullptr, kThreadlibSource, __LINE__);
    std::abort();
}

// --- thrBaseObject ------------------------------------------------------------------------------

thrCThread* thrBaseObject::AsCThread() {
    castFailure("Illegal casting from thrBaseObject to thrCThread", __LINE__);
}
thrLocalObject* thrBaseObject::AsLocalObject() {
    castFailure("Illegal casting from thrBaseObject to thrLocalObject", __LINE__);
}
thrMutex* thrBaseObject::AsMutex() {
    castFailure("Illegal casting from thrBaseObject to thrMutex", __LINE__);
}
thrSemaphoreNative* thrBaseObject::AsSemaphoreNative() {
    castFailure("Illegal casting from thrBaseObject to thrSemaphoreNative", __LINE__);
}
thrSemaphoreNew* thrBaseObject::AsSemaphoreNew() {
    castFailure("Illegal casting from thrBaseObject to thrSemaphoreNew", __LINE__);
}
thrBaseObject::~thrBaseObject() = default;

// --- thrMutex -----------------------------------------------------------------------------------

thrMutex::thrMutex(int kind) : cs_(new vbp::CriticalSection), kind_(kind), threadingSeen_(thrThreadingOn()) {
    // The mutex is registered before constructed_ is set, and the destructor goes the opposite
    // way: flag off, out of the registry, then the critical section freed. A registry walk
    // therefore does not meet a mutex whose cs_ is already deleted.
    thrRegistryAdd(this);
    constructed_.store(true, std::memory_order_release);
}

thrMutex::thrMutex() : thrMutex(1) {}

thrMutex::~thrMutex() {
    constructed_.store(false, std::memory_order_release);
    thrRegistryRemove(this);
    delete cs_;
}

// Locking does anything only on a constructed mutex once the threading switch has been seen on;
// the switch is cached in the mutex the first time it is found on.
bool thrMutex::Active() {
    if (!constructed_.load(std::memory_order_acquire)) return false;
    // Once set, threadingSeen_ is not cleared here, so turning the switch off later leaves this
    // mutex locking.
    if (!threadingSeen_) threadingSeen_ = thrThreadingOn();
    return threadingSeen_;
}

void thrMutex::Lock() {
    if (!Active()) return;
    uint32_t self = vbp::CurrentThreadId();
    // A relaxed read is enough: only the calling thread stores its own id, so a stale value from
    // another thread cannot match.
    if (owner_.load(std::memory_order_relaxed) == self) {
        if (kind_ == 1) {
            // Counts re-entries beyond the first lock: three Lock calls leave depth_ at 2, and the
            // third Unlock is the one that leaves the critical section.
            ++depth_;
            return;
        }
        thrFatalError(kMisuse);
    }
    cs_->Enter();
    owner_.store(self, std::memory_order_relaxed);
}

void thrMutex::Unlock() {
    if (!Active()) return;
    // A Lock made while threading was off recorded no owner, so the switch must not come on
    // between a Lock and its Unlock: the owner would still be 0 and end here.
    if (owner_.load(std::memory_order_relaxed) != vbp::CurrentThreadId()) thrFatalError(kMisuse);
    if (kind_ == 1 && depth_ > 0) {
        --depth_;
        return;
    }
    // The owner is cleared while the section is still held; after Leave, the store could wipe out
    // the id of the next owner.
    owner_.store(0, std::memory_order_relaxed);
    cs_->Leave();
}

// --- thrEventMutex ------------------------------------------------------------------------------

thrEventMutex::thrEventMutex() : thrMutex(1), event_(new vbp::Semaphore(0, 0x7fffffff)) {}

thrEventMutex::~thrEventMutex() {
    delete event_;
}

void thrEventMutex::SignalAll() {
    if (!thrThreadingOn()) return;
    thrMutexLocker lock(this);
    // One counted release per waiter: a waiter that has counted itself but not yet blocked still
    // finds its release, so no wake-up is lost.
    if (waiters_ > 0) event_->Release(waiters_);
}

// Takes no lock itself, so the caller must hold this mutex, then let it go before WaitSignal;
// otherwise SignalAll in another thread could not get in to release anyone.
void thrEventMutex::AddWaiter() {
    ++waiters_;
}

void thrEventMutex::WaitSignal() {
    if (!thrThreadingOn()) return;
    event_->Wait();
    thrMutexLocker lock(this);
    --waiters_;
}

// --- thrSemaphoreNative -------------------------------------------------------------------------

thrSemaphoreNative::thrSemaphoreNative() : sem_(new vbp::Semaphore(0, kSemaphoreMaximum)) {}

thrSemaphoreNative::~thrSemaphoreNative() {
    delete sem_;
}

void thrSemaphoreNative::Wait() {
    if (!thrThreadingOn()) return;
    {
        // The lock covers the count alone; held across sem_->Wait(), it would stop a second waiter
        // from even counting itself.
        thrMutexLocker lock(&mutex_);
        ++waiters_;
    }
    sem_->Wait();
    thrMutexLocker lock(&mutex_);
    --waiters_;
}

void thrSemaphoreNative::Release() {
    if (!thrThreadingOn()) return;
    // The semaphore starts at 0 and keeps releases, so one made before any Wait lets a later Wait
    // straight through.
    sem_->Release(1);
}

// --- load and unload ----------------------------------------------------------------------------

thrMutex* thrGlobalMutexGet() {
    return g_globalMutex;
}

void toolkit_load_thr_global() {
    // Kind 0 is not recursive: a thread that locks the global mutex twice ends in thrFatalError.
    g_globalMutex = new thrMutex(0);
}

void toolkit_unload_thr_global() {
    delete g_globalMutex;
    g_globalMutex = nullptr;
}

// --- flat interface -----------------------------------------------------------------------------

extern "C" {

thrMutex* thrMutex_New(void) {
    return new (std::nothrow) thrMutex(0);
}
thrMutex* thrMutex_NewRecursive(void) {
    return new (std::nothrow) thrMutex(1);
}
// Unlike the global pair, the calls that take a pointer do not test it, so it must not be null.
void thrMutex_Lock(thrMutex* m) {
    m->Lock();
}
void thrMutex_Unlock(thrMutex* m) {
    m->Unlock();
}

void thrMutex_LockGlobal(void) {
    if (g_globalMutex && g_globalMutex->IsConstructed()) g_globalMutex->Lock();
}

void thrMutex_UnlockGlobal(void) {
    if (g_globalMutex && g_globalMutex->IsConstructed()) g_globalMutex->Unlock();
}

thrSemaphoreNative* thrSemaphore_New(void) {
    return new (std::nothrow) thrSemaphoreNative;
}
void thrSemaphore_Wait(thrSemaphoreNative* s) {
    s->Wait();
}
void thrSemaphore_Release(thrSemaphoreNative* s) {
    s->Release();
}

int thrThread_IsEnabled(void) {
    return thrThreadingOn() ? 1 : 0;
}

int thrThread_IsMainThread(void) {
    // With threading off, any caller counts as main and the recorded id is not consulted.
    if (!thrThreadingOn()) return 1;
    return vbp::CurrentThreadId() == thrThread_State().mainThreadId.load() ? 1 : 0;
}

int thrThread_IsInMTSection(void) {
    return thrThread_State().mtFlag.load(std::memory_order_acquire) ? 1 : 0;
}
void thrThread_EnterMTSection(void) {
    mtUpdate(1, 0);
}
void thrThread_LeaveMTSection(void) {
    mtUpdate(-1, 0);
}
// Exempts n sections from the flag: with count 3 and base 0, adding 3 clears it. A matching
// thrThread_DecMTSectionBase restores the threshold.
void thrThread_IncMTSectionBase(int n) {
    mtUpdate(0, n);
}
void thrThread_DecMTSectionBase(int n) {
    mtUpdate(0, -n);
}

void thrBaseObject_Delete(thrBaseObject* object) {
    delete object;
}

} // extern "C"

// --- the set of statics ------------------------------------------------------------------------

namespace {
dsStringMap* g_staticsSet = nullptr;
} // namespace

dsStringMap* thrMTSafeStaticsSet_Get() {
    return g_staticsSet;
}

void thrMTSafeStaticsSet_ExitCheck(dsStringMap& set) {
    for (uint32_t i = 0; i < set.Count(); ++i) {
        const dsStringMap::Entry& e = set.EntryAt(i);
        // The lock count is held in the value pointer itself, not behind it: a pointer value of 3
        // prints count=3.
        dbg_printf(
            "thrMTSafeStaticsSet::~thrMTSafeStaticsSet: WARNING:\n\tstatic variable %s is still in the "
            "lock set, count=%i\n",
            e.key ? e.key : "(null)", int(intptr_t(e.value)));
    }
    // A second pass, so that each name is printed before the callback can free it. The callback
    // gets the addresses of key and value inside the entry.
    if (dsFreeFunc freeCallback = set.FreeCallback()) {
        for (uint32_t i = 0; i < set.Count(); ++i) {
            auto* e = static_cast<dsStringMap::Entry*>(set.ElementAt(i));
            freeCallback(&e->key, &e->value);
        }
    }
    set.Clear();
}

void toolkit_load_thr_statics_set() {
    g_staticsSet = new dsStringMap;
}

void toolkit_unload_thr_statics_set() {
    delete g_staticsSet;
    g_staticsSet = nullptr;
}

// The exit check is made after the set, so that at unload it runs just before the set is destroyed.
void toolkit_load_thr_statics_check() {}

void toolkit_unload_thr_statics_check() {
    if (g_staticsSet) thrMTSafeStaticsSet_ExitCheck(*g_staticsSet);
}

extern "C" int thrMTSafeStaticsSet_Contains(const char* name) {
    // Answers 0 when the set does not exist, before load or after unload.
    return g_staticsSet && g_staticsSet->Contains(name) ? 1 : 0;
}
