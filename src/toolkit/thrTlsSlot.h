/// \file
/// `thrTlsSlot`: one thread-local word behind a system key of its own.
#pragma once

#include "platform/thread.h"

/// A thread-local slot with a key of its own: each thread sees the value it set last, and null
/// before it sets one. Compared to thrLocalObject, whose values share the one key of the local
/// registry and are freed with a worker thread's values when it ends, a slot frees nothing: what a
/// value points to belongs to whoever set it. The memory manager's thread registration keeps each
/// registered thread's pool set in one.
class thrTlsSlot {
public:
    thrTlsSlot() { vbp::TlsCreate(key_, nullptr); }
    ~thrTlsSlot() { vbp::TlsDelete(key_); }
    thrTlsSlot(const thrTlsSlot&) = delete;
    thrTlsSlot& operator=(const thrTlsSlot&) = delete;

    /// Whether the system gave the slot its key; without one, Get answers null and Set does nothing.
    bool IsValid() const { return key_.valid; }
    /// The calling thread's value.
    void* Get() const { return vbp::TlsGet(key_); }
    /// Sets the calling thread's value.
    void Set(void* value) { vbp::TlsSet(key_, value); }

private:
    vbp::TlsKey key_;
};
