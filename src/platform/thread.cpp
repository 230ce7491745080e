/*
 * Creates threads that stop at a gate before running their function, and wraps thread-specific
 * keys. The creator and the new thread share a Thread record, whose mutex and condition variable
 * carry the thread id one way and the release the other. Each side drops one reference, and the
 * last one deletes the record.
 */
#include "platform/thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vbp {

uint32_t CurrentThreadId() {
    static thread_local uint32_t id = 0;
    // 0 marks an id not yet fetched, as no thread gets that id from the kernel.
    if (id == 0) id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

struct Thread {
    pthread_t handle{};
    void (*fn)(void*) = nullptr;
    void* arg = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    uint32_t tid = 0;
    std::atomic<int> refs{2}; // the handle and the running thread
};

namespace {

void drop(Thread* t) {
    if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete t;
}

void* threadEntry(void* p) {
    Thread* t = static_cast<Thread*>(p);
    void (*fn)(void*);
    void* arg;
    {
        std::unique_lock<std::mutex> lock(t->mutex);
        // Published before the gate, so ThreadIdOf and ThreadSetNice work on a thread that is
        // still held.
        t->tid = CurrentThreadId();
        t->cv.notify_all();
        t->cv.wait(lock, [t] { return t->released; });
        fn = t->fn;
        arg = t->arg;
    }
    // fn and arg were copied out because this may delete the record. It must also follow the block
    // above, whose lock uses the record's mutex.
    drop(t);
    fn(arg);
    return nullptr;
}

} // namespace

Thread* ThreadCreateHeld(void (*fn)(void*), void* arg) {
    Thread* t = new (std::nothrow) Thread;
    if (!t) return nullptr;
    t->fn = fn;
    t->arg = arg;
    if (::pthread_create(&t->handle, nullptr, threadEntry, t) != 0) {
        // No thread started, so nobody else holds a reference and the record is deleted directly.
        delete t;
        return nullptr;
    }
    return t;
}

void ThreadRelease(Thread* t) {
    {
        std::lock_guard<std::mutex> lock(t->mutex);
        t->released = true;
    }
    t->cv.notify_all();
}

uint32_t ThreadIdOf(Thread* t) {
    std::unique_lock<std::mutex> lock(t->mutex);
    t->cv.wait(lock, [t] { return t->tid != 0; });
    return t->tid;
}

void ThreadSetNice(Thread* t, int nice) {
    // Linux keeps a nice value per thread; raising it above the start value needs privileges, and a
    // refusal leaves the thread at its current value.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadIdOf(t)), nice);
}

// Release the thread first: one still held at the gate would wait there for good. The caller must
// not use t afterwards.
void ThreadClose(Thread* t) {
    ::pthread_detach(t->handle);
    drop(t);
}

bool TlsCreate(TlsKey& key, void (*destructor)(void*)) {
    pthread_key_t k;
    if (::pthread_key_create(&k, destructor) != 0) return false;
    key.key = static_cast<unsigned>(k);
    key.valid = true;
    return true;
}

void TlsDelete(TlsKey& key) {
    if (key.valid) ::pthread_key_delete(static_cast<pthread_key_t>(key.key));
    key.valid = false;
}

void* TlsGet(const TlsKey& key) {
    // An invalid key reads as null, just like a key with no value in this thread.
    return key.valid ? ::pthread_getspecific(static_cast<pthread_key_t>(key.key)) : nullptr;
}

void TlsSet(const TlsKey& key, void* value) {
    if (key.valid) ::pthread_setspecific(static_cast<pthread_key_t>(key.key), value);
}

} // namespace vbp
