/// \file
/// Thread objects run on pooled worker threads, thread priorities and thread-local values.
///
/// Everything here stands behind the threading switch: with it off a start is a fatal error, waits
/// return at once and thread-local values serve the one calling thread. A started thread object runs
/// on the longest-parked worker, or on a new one; at most 15 workers park, and with more than 3
/// parked a worker idle for 60 seconds ends.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/thrMutex.h"

#include <cstdint>

namespace vbp {
class ManualResetEvent;
}
struct thrWorker;
class thrThreadBase;

/// Thread priorities: 0 default, 1 lowest, 2 below normal, 3 normal, 4 above normal, 5 highest.
typedef int32_t thrThreadPriority;

typedef int (*thrRunHook)(thrThreadBase* thread);
typedef void (*thrErrorHook)(thrThreadBase* thread, const char* text);
typedef void (*thrFinishHook)(thrThreadBase* thread);

/// A unit of work run on a worker thread: override Run, or use a thrCThread with a run function.
class VB_API thrThreadBase : public thrBaseObject {
public:
    /// States of a thread object.
    enum { kStarting = 0, kStarted = 1, kFinished = 2, kFailed = 3 };

    explicit thrThreadBase(bool deleteWhenDone);
    ~thrThreadBase() override;

    virtual void Run();
    virtual void Finish();
    virtual void OnError(const char* text);

    /// Hands the object to a worker; mode 1 runs it once on a worker that is not reused, with the
    /// completion event set at once. False when no worker could be made.
    bool Start(int mode, thrThreadPriority priority);
    /// Waits for the completion event (switch off: returns at once).
    void Wait();

    /// The default error hook: the fatal multi-threading report with the text.
    static void DefaultOnError(thrThreadBase* thread, const char* text);

    int State() const;
    uintptr_t Data() const { return data_; }
    void SetData(uintptr_t word) { data_ = word; }

protected:
    thrRunHook runHook_ = nullptr;
    thrErrorHook errorHook_ = DefaultOnError;
    thrFinishHook finishHook_;

private:
    friend struct thrWorkerAccess;
    bool deleteWhenDone_;
    int32_t state_ = kStarting;
    uintptr_t data_ = 0;
    int32_t startMode_ = 2;
    thrWorker* worker_ = nullptr;
    vbp::ManualResetEvent* completion_;
};

/// A thread object that runs its run function (set with thrCThread_SetFunction).
class VB_API thrCThread : public thrThreadBase {
public:
    thrCThread();
    thrCThread* AsCThread() override { return this; }
    void Run() override;
    void Finish() override;
    void OnError(const char* text) override;
    thrRunHook SetFunction(thrRunHook fn);

private:
    thrRunHook runFunction_ = nullptr;
    thrErrorHook errorFunction_ = DefaultOnError;
    thrFinishHook finishFunction_;
};

/// A thread-local value of one machine word.
class VB_API thrLocalObject : public thrBaseObject {
public:
    thrLocalObject();
    ~thrLocalObject() override;
    thrLocalObject* AsLocalObject() override { return this; }
    uintptr_t Get() const;
    void Set(uintptr_t value);
    uint32_t Index() const { return index_; }

private:
    uint32_t index_;
};

VB_BEGIN_C
VB_API thrCThread* thrCThread_New(void);
VB_API thrRunHook thrCThread_SetFunction(thrCThread* thread, thrRunHook fn);
VB_API int thrThread_Start(thrThreadBase* thread, int mode);
VB_API void thrThread_Wait(thrThreadBase* thread);
VB_API uintptr_t thrThread_GetData(thrThreadBase* thread);
VB_API void thrThread_SetData(thrThreadBase* thread, uintptr_t word);
VB_API int thrThread_GetProcessorCount(void);
VB_API thrLocalObject* thrLocalObject_New(void);
VB_API uintptr_t thrLocalObject_Get(thrLocalObject* object);
VB_API void thrLocalObject_Set(thrLocalObject* object, uintptr_t value);
VB_END_C
