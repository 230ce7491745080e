/// \file
/// Threads of the platform layer: identities, threads created held at a start gate (so that their
/// priority and links can be set before they run), per-thread priorities as nice values, and
/// thread-local keys.
#pragma once

#include <cstdint>

namespace vbp {

/// The calling thread's kernel id (never 0), cached per thread.
uint32_t CurrentThreadId();

/// A thread made by ThreadCreateHeld.
struct Thread;

/// Creates a thread that runs fn(arg) once ThreadRelease opens its gate. Null when it cannot be made.
Thread* ThreadCreateHeld(void (*fn)(void*), void* arg);
/// Opens the start gate.
void ThreadRelease(Thread* t);
/// The thread's kernel id (waits until the thread has published it).
uint32_t ThreadIdOf(Thread* t);
/// Sets the thread's nice value, best effort (a refused raise is ignored).
void ThreadSetNice(Thread* t, int nice);
/// Gives up the handle; the thread runs on detached. May be called by the thread itself.
void ThreadClose(Thread* t);

/// A thread-local key whose destructor runs for every thread that ends with a non-null value.
struct TlsKey {
    unsigned key = 0;
    bool valid = false;
};
bool TlsCreate(TlsKey& key, void (*destructor)(void*));
/// Gives the key back; the values of every thread are forgotten, no destructor runs.
void TlsDelete(TlsKey& key);
void* TlsGet(const TlsKey& key);
void TlsSet(const TlsKey& key, void* value);

} // namespace vbp
