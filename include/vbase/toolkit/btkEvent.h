/// \file
/// Events and waiting: a `btkEvent` owns a wait source (a socket that becomes readable, writable or
/// exceptional, a handle such as the console input or a pipe, a source that is always ready, or one
/// that is polled), and `btkEvent::WaitList` waits on a list of events until at least one is ready or
/// the timeout ends. Also the socket sets of the toolkit's waits, the handle interfaces through which
/// a stream answers its handles, and the process's default standard stream `btkProcess::StdStream`.
///
/// Waits use the monotonic clock and poll(2); a failed wait never makes the loop spin.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/dsArray.h"

#include <cstdint>

class btkSocketWaitSource;
class btkStdinWaitSource;
class btkReadyWaitSource;
class btkPolledWaitSource;

/// Base of every wait source: the ready byte, set by a wait when the source fired.
class VB_API btkWaitSource {
public:
    btkWaitSource() = default;
    btkWaitSource(const btkWaitSource&) = delete;
    btkWaitSource& operator=(const btkWaitSource&) = delete;

    /// A cast that no source of the library answers.
    virtual void* AsOther() { return nullptr; }
    virtual btkSocketWaitSource* AsSocket() { return nullptr; }
    virtual btkStdinWaitSource* AsHandle() { return nullptr; }
    virtual btkReadyWaitSource* AsReady() { return nullptr; }
    virtual btkPolledWaitSource* AsPolled() { return nullptr; }
    virtual ~btkWaitSource();

    bool ready = false;
};

/// A socket to become readable (kind 0), writable (1) or exceptional (2).
class VB_API btkSocketWaitSource : public btkWaitSource {
public:
    enum { kRead = 0, kWrite = 1, kException = 2 };
    btkSocketWaitSource(int s, int k) : socket(s), kind(k) {}
    btkSocketWaitSource* AsSocket() override { return this; }

    int socket;
    int32_t kind;
};

/// A handle: a pipe (kind 0, ready when bytes can be read), the console (kind 1, ready when a key is
/// waiting) or any other handle (ready when it is signalled, that is readable).
class VB_API btkStdinWaitSource : public btkWaitSource {
public:
    enum { kPipe = 0, kConsole = 1 };
    /// The process's standard input as a console.
    btkStdinWaitSource() : handle(btkStdInHandle()), kind(kConsole) {}
    btkStdinWaitSource(btkHandle h, int k) : handle(h), kind(k) {}
    btkStdinWaitSource* AsHandle() override { return this; }
    /// Whether the signalled handle is ready by its kind.
    virtual bool IsReadyNow();

    btkHandle handle;
    int32_t kind;
};

/// A source that is always ready.
class VB_API btkReadyWaitSource : public btkWaitSource {
public:
    btkReadyWaitSource* AsReady() override { return this; }
};

/// A source that is asked, once per pass, whether it is ready.
class VB_API btkPolledWaitSource : public btkWaitSource {
public:
    btkPolledWaitSource* AsPolled() override { return this; }
    /// Ready now? The wait of the pass is passed for a source that can wait itself.
    virtual bool Poll(const btkTimeVal& wait) = 0;
};

class btkEventList;

/// Something a caller can wait for.
class VB_API btkEvent {
public:
    explicit btkEvent(btkWaitSource* source = nullptr) : source_(source) {}
    btkEvent(const btkEvent&) = delete;
    btkEvent& operator=(const btkEvent&) = delete;

    /// Called after the source fired; the event stays ready only when it answers true.
    virtual bool Confirm() { return true; }
    /// Called before each wait.
    virtual void Prepare() {}
    /// Deletes the wait source.
    virtual ~btkEvent();
    /// Two operations that a derived event may give a meaning; 0 here.
    virtual int Reserved1() { return 0; }
    virtual int Reserved2() { return 0; }

    /// The source's ready byte; false without a source.
    bool IsSignaled() const { return source_ && source_->ready; }
    /// Deletes the old source and takes the new one.
    void SetSource(btkWaitSource* source);
    btkWaitSource* GetSource() const { return source_; }

    /// Waits until at least one event of the list is ready or the timeout ends: the number of ready
    /// (and confirmed) events. Each blocking kind of source (sockets, handles, each polled source)
    /// waits in turn for its share of the step.
    static int32_t WaitList(btkEventList& list, const btkTimeVal& timeout, const btkTimeVal& step);
    /// This event alone, with a step of 0.01 seconds: true when it became ready.
    bool Wait(const btkTimeVal& timeout);

    /// The counter of event kinds.
    static int32_t CurrentKind;
    /// Raises the counter by one under its lock and answers the new value.
    static int32_t NextKind();

private:
    btkWaitSource* source_;
};

/// A list of event pointers, in pointer order without duplicates.
class VB_API btkEventList : public dsSortedArray<dsArrayBase> {
public:
    btkEventList() : dsSortedArray<dsArrayBase>(dsCompareInt, nullptr, int(sizeof(btkEvent*))) {}
    bool Add(btkEvent* e) { return Insert(&e); }
    bool Drop(btkEvent* e) { return Remove(&e); }
    btkEvent* At(uint32_t i) const { return *static_cast<btkEvent**>(ElementAt(i)); }
};

/// A set of at most 64 sockets for the toolkit's waits.
struct btkFdSet {
    static constexpr int kMax = 64;
    uint32_t count = 0;
    int sockets[kMax];
};

VB_BEGIN_C
VB_API void btkFdZero(btkFdSet* set);
/// Adds the socket unless it is in the set already or the set is full (then it is ignored).
VB_API void btkFdSetAdd(btkFdSet* set, int socket);
/// True when the socket is in the set.
VB_API bool btkFdIsSet(const btkFdSet* set, int socket);
VB_END_C

/// Waits for the sockets of the sets (any may be null) to become readable, writable or exceptional,
/// up to the timeout (null: no limit). Each set keeps only its ready sockets. Answers the number of
/// ready sockets, 0 on time-out, -1 on failure (the sets are then left as they were).
VB_API int btkSelect(int nfds, btkFdSet* read, btkFdSet* write, btkFdSet* except, const btkTimeVal* timeout);

/// Answers the handle a stream reads from; -1 for none.
class VB_API btkIHandle {
public:
    virtual ~btkIHandle() = default;
    virtual btkHandle GetIHandle() = 0;
};

/// Answers the handle a stream writes to; -1 for none.
class VB_API btkOHandle {
public:
    virtual ~btkOHandle() = default;
    virtual btkHandle GetOHandle() = 0;
};

/// The process's streams.
class VB_API btkProcess {
public:
    /// A stream with no handles.
    class VB_API DefaultStream : public btkIHandle, public btkOHandle {
    public:
        btkHandle GetIHandle() override { return btkInvalidHandle; }
        btkHandle GetOHandle() override { return btkInvalidHandle; }
    };
    /// The process's default standard stream.
    static DefaultStream StdStream;
};
