// Thread objects, the worker pool, priorities, thread-local values and the clean-up that runs when a
// thread ends.
#include "vbase/toolkit/thrThread.h"

#include "toolkit/thrOptionalLock.h"
#include "toolkit/thrPtrList.h"
#include "toolkit/thrRegistry.h"
#include "toolkit/thrState.h"
#include "toolkit/thrThread_internal.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/thrlib.h"

#include "platform/env.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <new>

namespace {

// Runs thread objects on pooled worker threads and gives threads their own word values. Start
// hands an object to a parked worker or makes a new one; the worker runs it, frees the thread's
// values, unlocks mutexes the thread still owns, deletes or signals the object and then tries to
// park for the next. The idle list is changed under the pool lock, an object's state under the
// state lock. Values sit in one array per thread, indexed by a number that a local object holds
// for its lifetime, and a registry lists the arrays so that a dying object can zero its entry in
// them.
const char kThreadlibSource[] = "basictk/baselib/threadlibsrc/threadlib";

// A worker that finds fifteen others parked ends instead of joining them. Three parked workers may
// wait without a time limit; one that finds more than three in the list, itself included, waits at
// most the idle time.
constexpr int kMaxParked = 15;
constexpr int kParkedWithoutLimit = 3;
// Idle time after which a worker beyond the third parked one ends.
constexpr uint32_t kIdleTimeoutMs = 60000;
uint32_t g_idleTimeoutMs = kIdleTimeoutMs;
// Values a thread's value array holds at least, when it is made or grown.
constexpr uint32_t kMinThreadValues = 64;

vbp::AutoResetEvent* g_workersGone = nullptr;

void doNothingOnFinish(thrThreadBase*) {}

thrPtrList* idleList() {
    return static_cast<thrPtrList*>(thrThread_State().idleWorkers);
}

} // namespace

/// One pooled worker thread.
struct thrWorker {
    // Whether the worker may park after its object. One made for mode 1 gets false and ends after
    // that single run; a parked worker later given a mode-1 object keeps true and can park again.
    bool reuse = false;
    thrThreadBase* thread = nullptr;
    thrThreadPriority priority = 0;
    // Auto-reset, so a Set that comes before the worker starts to wait is kept and releases
    // exactly one wait.
    vbp::AutoResetEvent wake;
    int32_t state = 1; // 0 parked, 1 assigned, 2 leaving
    vbp::Thread* handle = nullptr;
    uint32_t threadId = 0;
};

/// What the worker loop needs of a thread object's private fields.
struct thrWorkerAccess {
    static bool deleteWhenDone(thrThreadBase* t) { return t->deleteWhenDone_; }
    static int32_t mode(thrThreadBase* t) { return t->startMode_; }
    static void setState(thrThreadBase* t, int32_t s) {
        thrOptionalLock lock(thrThread_State().stateLock);
        t->state_ = s;
    }
    static void signal(thrThreadBase* t) {
        if (t->completion_) t->completion_->Set();
    }
};

// --- thread-local values --------------------------------------------------------------------------

namespace {

/// A thread's values, indexed by object index.
struct thrValueArray {
    uintptr_t* values = nullptr;
    uint32_t count = 0;
};

// Hands out the objects' indices and lists the threads' value arrays. The lock guards the counters
// and both lists, and also the moments when an array is zeroed by a dying object or replaced by a
// larger one.
struct thrLocalRegistry {
    vbp::TlsKey slot;
    vbp::CriticalSection lock;
    uint32_t nextIndex = 0;
    int32_t live = 0;
    // Indices below nextIndex that no live object holds. They are numbers stored as pointer values
    // and are never dereferenced.
    thrPtrList freeIndices;
    thrPtrList threadArrays;
};

thrLocalRegistry* g_registry = nullptr; // made by the first object, never freed
vbp::CriticalSection* g_objectsLock = nullptr;
thrPtrList* g_objects = nullptr;

void freeThreadArray(thrValueArray* a) {
    std::free(a->values);
    delete a;
}

// Frees the calling (ending) thread's value array, if it has one.
void releaseThreadValues() {
    thrLocalRegistry* r = g_registry;
    if (!r) return;
    auto* a = static_cast<thrValueArray*>(vbp::TlsGet(r->slot));
    if (!a) return;
    {
        thrOptionalLock lock(&r->lock);
        r->threadArrays.Remove(a);
    }
    // Cleared before the array is freed, so that the key destructor does not free it again when
    // the thread ends and a reused worker starts its next object with no values.
    vbp::TlsSet(r->slot, nullptr);
    freeThreadArray(a);
}

// Key destructor: a thread the host made ends with its value array still set.
void hostThreadEnded(void* p) {
    thrLocalRegistry* r = g_registry;
    auto* a = static_cast<thrValueArray*>(p);
    if (r) {
        thrOptionalLock lock(&r->lock);
        r->threadArrays.Remove(a);
    }
    freeThreadArray(a);
}

thrLocalRegistry* registry() {
    if (!g_registry) {
        auto* r = new thrLocalRegistry;
        vbp::TlsCreate(r->slot, hostThreadEnded);
        g_registry = r;
    }
    return g_registry;
}

// Unlocks once every mutex that the calling (ending) thread still owns.
void releaseOwnedMutexes() {
    struct Gather {
        uint32_t self;
        thrPtrList owned;
    } g{vbp::CurrentThreadId(), {}};
    thrRegistryForEach(
        [](thrMutex* m, void* ctx) {
            auto* gather = static_cast<Gather*>(ctx);
            if (m->Owner() == gather->self) gather->owned.Append(m);
        },
        &g);
    for (size_t i = 0; i < g.owned.Size(); ++i) {
        auto* m = static_cast<thrMutex*>(g.owned.At(i));
        if (m->IsConstructed()) m->Unlock();
    }
}

} // namespace

thrLocalObject::thrLocalObject() {
    if (!g_objectsLock) {
        g_objectsLock = new vbp::CriticalSection;
        g_objects = new thrPtrList;
    }
    {
        thrOptionalLock lock(g_objectsLock);
        g_objects->Append(this);
    }
    thrLocalRegistry* r = registry();
    thrOptionalLock lock(&r->lock);
    // Taking a freed index before extending nextIndex keeps the threads' arrays short.
    if (r->freeIndices.Size() > 0) {
        index_ =
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->freeIndices.At(r->freeIndices.Size() - 1)));
        r->freeIndices.RemoveAt(r->freeIndices.Size() - 1);
    } else {
        index_ = r->nextIndex++;
    }
    ++r->live;
}

thrLocalObject::~thrLocalObject() {
    thrLocalRegistry* r = registry();
    {
        thrOptionalLock lock(&r->lock);
        // A later object may get this index again: it must not find this object's values.
        for (size_t i = 0; i < r->threadArrays.Size(); ++i) {
            auto* a = static_cast<thrValueArray*>(r->threadArrays.At(i));
            if (index_ < a->count) a->values[index_] = 0;
        }
        --r->live;
        // With no object left, numbering restarts at 0. The free list has to go too, or an index
        // could be given out twice, once from the list and once from nextIndex.
        if (r->live == 0) {
            r->nextIndex = 0;
            r->freeIndices.Clear();
        } else if (index_ + 1 == r->nextIndex) {
            // The highest index is gone, so the range also shrinks past free indices directly
            // below it. With nextIndex 5 and indices 2 and 3 free, releasing 4 lowers it to 4,
            // then 3 and 2 leave the free list and nextIndex ends at 2.
            --r->nextIndex;
            for (;;) {
                void* below = reinterpret_cast<void*>(static_cast<uintptr_t>(r->nextIndex - 1));
                if (r->nextIndex == 0 || !r->freeIndices.Remove(below)) break;
                --r->nextIndex;
            }
        } else {
            r->freeIndices.Append(reinterpret_cast<void*>(static_cast<uintptr_t>(index_)));
        }
    }
    bool last;
    {
        thrOptionalLock lock(g_objectsLock);
        g_objects->Remove(this);
        last = g_objects->Size() == 0;
    }
    // Deleted only after the scope above has ended, because its lock object still has to unlock
    // g_objectsLock.
    if (last) {
        delete g_objects;
        g_objects = nullptr;
        delete g_objectsLock;
        g_objectsLock = nullptr;
    }
}

uintptr_t thrLocalObject::Get() const {
    thrLocalRegistry* r = g_registry;
    auto* a = r ? static_cast<thrValueArray*>(vbp::TlsGet(r->slot)) : nullptr;
    // A thread without an array has set no value, and one whose array ends before this index has
    // not set this object's; both read as 0.
    if (!a || a->count <= index_) return 0;
    return a->values[index_];
}

void thrLocalObject::Set(uintptr_t value) {
    thrLocalRegistry* r = registry();
    auto* a = static_cast<thrValueArray*>(vbp::TlsGet(r->slot));
    if (!a) {
        a = new thrValueArray;
        thrOptionalLock lock(&r->lock);
        r->threadArrays.Append(a);
        vbp::TlsSet(r->slot, a);
    }
    if (a->count <= index_) {
        // Index 10 gives an array of 64 values, index 64 one of 65. calloc makes the added entries
        // 0, which is what Get reports for a value not yet set.
        uint32_t want = index_ + 1 < kMinThreadValues ? kMinThreadValues : index_ + 1;
        auto* grown = static_cast<uintptr_t*>(std::calloc(want, sizeof(uintptr_t)));
        if (!grown) _Abort("Out of memory for thread-local values", kThreadlibSource, __LINE__);
        uintptr_t* old;
        {
            // Other threads zero entries of this array under the registry's lock.
            thrOptionalLock lock(&r->lock);
            if (a->count) std::memcpy(grown, a->values, a->count * sizeof(uintptr_t));
            old = a->values;
            a->values = grown;
            a->count = want;
        }
        std::free(old);
    }
    a->values[index_] = value;
}

// --- thread objects -------------------------------------------------------------------------------

thrThreadBase::thrThreadBase(bool deleteWhenDone)
    : finishHook_(doNothingOnFinish), deleteWhenDone_(deleteWhenDone),
      completion_(new (std::nothrow) vbp::ManualResetEvent) {}

thrThreadBase::~thrThreadBase() {
    delete completion_;
}

void thrThreadBase::Run() {
    if (runHook_) runHook_(this);
}

void thrThreadBase::Finish() {
    finishHook_(this);
}

void thrThreadBase::OnError(const char* text) {
    errorHook_(this, text);
}

void thrThreadBase::DefaultOnError(thrThreadBase*, const char* text) {
    thrFatalError(text ? text : "<NOT AVAILABLE>");
}

int thrThreadBase::State() const {
    thrOptionalLock lock(thrThread_State().stateLock);
    return state_;
}

// Returns at once when threading is off or the event could not be allocated. The event is
// manual-reset, so it releases all waiters and stays set until a start in a mode other than 1
// resets it.
void thrThreadBase::Wait() {
    if (!thrThreadingOn()) return;
    if (completion_) completion_->Wait();
}

int thrPriorityNice(thrThreadPriority priority) {
    // Indexed by priority. A higher nice value means a smaller share of the processor, so 1 is the
    // lowest priority and 5 the highest, while 0 and 3 are both normal.
    static const int kNice[] = {0, 10, 5, 0, -5, -10};
    if (priority < 0 || priority > 5) {
        _Abort("Unrecognized thrThreadPriority", kThreadlibSource, __LINE__);
        return 0;
    }
    return kNice[priority];
}

namespace {

void workerMain(void* p);

} // namespace

// Returns once a worker has the object, not once it has run. On false no worker could be made and
// the section entered here has been left again; after success runThreadObject leaves it when the
// object is done.
bool thrThreadBase::Start(int mode, thrThreadPriority priority) {
    if (!thrThreadingOn()) thrFatalError("Threading must be enabled before using threads");
    thrThreadingState& s = thrThread_State();
    thrThread_EnterMTSection();
    startMode_ = mode;
    // Both numbers have nice value 0; keeping one of them avoids a needless ThreadSetNice on a
    // worker parked with the other.
    if (priority == 3) priority = 0;
    int nice = thrPriorityNice(priority);
    {
        thrOptionalLock lock(s.stateLock);
        state_ = kStarting;
    }
    // The worker does not signal a mode-1 object, so its event is set in advance and Wait returns
    // at once. In other modes Wait blocks until the event is signalled.
    if (completion_) {
        if (mode == 1)
            completion_->Set();
        else
            completion_->Reset();
    }

    bool assigned = false;
    {
        thrOptionalLock lock(s.poolLock);
        thrPtrList* idle = idleList();
        // The pool lock is held from taking the worker to waking it, so park cannot time out and
        // leave in between. Index 0 is the worker parked longest, since park appends at the end.
        if (idle && idle->Size() > 0) {
            auto* w = static_cast<thrWorker*>(idle->At(0));
            idle->RemoveAt(0);
            w->thread = this;
            if (w->priority != priority) {
                w->priority = priority;
                vbp::ThreadSetNice(w->handle, nice);
            }
            worker_ = w;
            w->state = 1;
            w->wake.Set();
            assigned = true;
        }
    }
    if (!assigned) {
        auto* w = new (std::nothrow) thrWorker;
        // Created held, so that workerMain cannot read the worker's fields before they are filled
        // in below; ThreadRelease then lets it run.
        vbp::Thread* t = w ? vbp::ThreadCreateHeld(workerMain, w) : nullptr;
        if (!t) {
            delete w;
            thrThread_LeaveMTSection();
            return false;
        }
        w->reuse = mode != 1;
        w->handle = t;
        w->threadId = vbp::ThreadIdOf(t);
        w->thread = this;
        w->priority = priority;
        worker_ = w;
        if (priority != 0) vbp::ThreadSetNice(t, nice);
        vbp::ThreadRelease(t);
    }
    {
        thrOptionalLock lock(s.stateLock);
        // A quick worker may already have stored kFinished or kFailed, which must not be
        // overwritten.
        if (state_ == kStarting) state_ = kStarted;
    }
    return true;
}

thrCThread::thrCThread() : thrThreadBase(false), finishFunction_(doNothingOnFinish) {}

void thrCThread::Run() {
    if (runFunction_) runFunction_(this);
}

void thrCThread::Finish() {
    finishFunction_(this);
}

void thrCThread::OnError(const char* text) {
    errorFunction_(this, text);
}

thrRunHook thrCThread::SetFunction(thrRunHook fn) {
    thrRunHook old = runFunction_;
    runFunction_ = fn;
    return old;
}

// --- the worker loop ------------------------------------------------------------------------------

namespace {

// Takes one object to its end on this worker. Values and mutexes are given up before the object is
// deleted or signalled, so whoever returns from Wait finds the mutexes released. After that step
// the object may be gone and is not touched again.
void runThreadObject(thrWorker* w) {
    thrThreadBase* t = w->thread;
    // Read before the run: once it has finished, a mode-1 object may already be gone.
    const int32_t mode = thrWorkerAccess::mode(t);
    const bool deleteWhenDone = thrWorkerAccess::deleteWhenDone(t);
    try {
        t->Run();
        t->Finish();
        thrWorkerAccess::setState(t, thrThreadBase::kFinished);
    } catch (abi::__forced_unwind&) {
        throw; // thread cancellation must unwind
    } catch (...) {
        thrWorkerAccess::setState(t, thrThreadBase::kFailed);
        t->OnError(nullptr);
    }
    releaseThreadValues();
    releaseOwnedMutexes();
    if (mode != 1) {
        if (deleteWhenDone)
            delete t;
        else
            thrWorkerAccess::signal(t);
    }
    thrThread_LeaveMTSection();
    w->thread = nullptr;
}

// Parks the worker until it is given a new thread object (true) or is to end (false).
bool park(thrWorker* w) {
    thrThreadingState& s = thrThread_State();
    if (!s.poolLock || !idleList()) return false;
    {
        thrOptionalLock lock(s.poolLock);
        if (!w->reuse || s.poolShutdown.load() || idleList()->Size() >= kMaxParked) return false;
        w->state = 0;
        idleList()->Append(w);
    }
    bool limited;
    {
        thrOptionalLock lock(s.poolLock);
        limited = idleList()->Size() > kParkedWithoutLimit;
    }
    // Each round waits without the lock and decides under it. With five parked, a worker that
    // times out leaves and four remain; with three or fewer it stays and from then on waits
    // without a limit.
    for (;;) {
        bool woken = true;
        if (limited)
            woken = w->wake.WaitFor(g_idleTimeoutMs);
        else
            w->wake.Wait();
        thrOptionalLock lock(s.poolLock);
        if (!woken) {
            // Tested once more under the pool lock, so that a start cannot assign this worker while
            // it decides to leave.
            woken = w->wake.WaitFor(0);
            if (!woken) {
                if (idleList()->Size() > kParkedWithoutLimit) {
                    w->state = 2;
                    idleList()->Remove(w);
                    return false;
                }
                w->state = 0;
                limited = false;
                continue;
            }
        }
        if (w->state == 1) return true;
        if (w->state == 2) {
            idleList()->Remove(w);
            return false;
        }
        limited = idleList()->Size() > kParkedWithoutLimit; // spurious wake: wait again
    }
}

void workerMain(void* p) {
    auto* w = static_cast<thrWorker*>(p);
    do {
        runThreadObject(w);
    } while (park(w));

    thrThreadingState& s = thrThread_State();
    // Decided under the pool lock, but the event is set only after the worker has been freed, so
    // that whoever it wakes does not find this worker still in use.
    bool lastAtShutdown = false;
    {
        thrOptionalLock lock(s.poolLock);
        w->reuse = false;
        if (idleList()) {
            idleList()->Remove(w);
            lastAtShutdown = s.poolShutdown.load() && idleList()->Size() == 0;
        }
    }
    vbp::ThreadClose(w->handle);
    delete w;
    if (lastAtShutdown && g_workersGone) g_workersGone->Set();
}

} // namespace

// --- load steps, state set-up and test hooks ------------------------------------------------------

void toolkit_load_thr_workers_gone() {
    g_workersGone = new vbp::AutoResetEvent;
}

void toolkit_unload_thr_workers_gone() {
    delete g_workersGone;
    g_workersGone = nullptr;
}

void* thrThread_NewWorkerList() {
    return new (std::nothrow) thrPtrList;
}

// Read when a timed wait begins, so a worker already waiting keeps its old limit.
void thrWorkerSetIdleTimeoutForTesting(uint32_t milliseconds) {
    g_idleTimeoutMs = milliseconds;
}

int thrWorkerParkedCount(void) {
    thrThreadingState& s = thrThread_State();
    if (!s.poolLock || !idleList()) return 0;
    thrOptionalLock lock(s.poolLock);
    return static_cast<int>(idleList()->Size());
}

// Returns before the workers have ended: they are off the list, but each still has to wake, see
// state 2 and run the end of workerMain.
void thrWorkerEndParkedForTesting(void) {
    thrThreadingState& s = thrThread_State();
    if (!s.poolLock || !idleList()) return;
    thrOptionalLock lock(s.poolLock);
    thrPtrList* idle = idleList();
    while (idle->Size() > 0) {
        // A parked worker woken with state 2 leaves (park, above).
        auto* w = static_cast<thrWorker*>(idle->At(0));
        idle->RemoveAt(0);
        w->state = 2;
        w->wake.Set();
    }
}

// --- flat interface -------------------------------------------------------------------------------

extern "C" {

thrCThread* thrCThread_New(void) {
    return new (std::nothrow) thrCThread;
}
thrRunHook thrCThread_SetFunction(thrCThread* thread, thrRunHook fn) {
    return thread->SetFunction(fn);
}
int thrThread_Start(thrThreadBase* thread, int mode) {
    return thread->Start(mode, 0) ? 1 : 0;
}
void thrThread_Wait(thrThreadBase* thread) {
    thread->Wait();
}
uintptr_t thrThread_GetData(thrThreadBase* thread) {
    return thread->Data();
}
void thrThread_SetData(thrThreadBase* thread, uintptr_t word) {
    thread->SetData(word);
}

int thrThread_GetProcessorCount(void) {
    const char* v = vbp::EnvGet("NUMBER_OF_PROCESSORS");
    // Text longer than three characters counts as unusable, and so does a number below 1: "8"
    // gives 8, while "0", "x" and "1000" give 1.
    if (!v || std::strlen(v) > 3) return 1;
    int n = std::atoi(v);
    return n < 1 ? 1 : n;
}

thrLocalObject* thrLocalObject_New(void) {
    return new (std::nothrow) thrLocalObject;
}
uintptr_t thrLocalObject_Get(thrLocalObject* object) {
    return object->Get();
}
void thrLocalObject_Set(thrLocalObject* object, uintptr_t value) {
    object->Set(value);
}

} // extern "C"
