// Events and the wait on a list of events.
#include "vbase/toolkit/btkEvent.h"

#include "toolkit/btkTimeUnits.h"
#include "vbase/toolkit/thrMutex.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/poll.h"

#include <algorithm>
#include <climits>
#include <vector>

int32_t btkEvent::CurrentKind = 0;
btkProcess::DefaultStream btkProcess::StdStream;

namespace {

thrMutex* gKindLock = nullptr;
int32_t gLoadKinds[2] = {0, 0};

constexpr int64_t kForever = INT64_MAX;
// The pause after a failed wait whose own slice has no limit.
constexpr int64_t kFailurePauseNs = 10 * kNsPerMs;
// The slice of a single event's wait: 10 ms.
constexpr int32_t kWaitSliceUs = int32_t(10 * kUsPerMs);

int64_t SpanNs(const btkTimeVal& t) {
    if (t.IsInfinite()) return kForever;
    const int64_t ns = btkTimeValNs(t);
    return ns < 0 ? 0 : ns;
}

btkTimeVal ToTimeVal(int64_t ns) {
    if (ns == kForever) return btkTimeVal(btkTimeVal::kInfinite, 0);
    int64_t s = ns / kNsPerSecond;
    if (s >= btkTimeVal::kInfinite) return btkTimeVal(btkTimeVal::kInfinite - 1, int32_t(kUsPerSecond - 1));
    return btkTimeVal(int32_t(s), int32_t((ns % kNsPerSecond) / kNsPerUs));
}

// Waits on the socket sets: the platform wait takes forever as -1.
int64_t PlatformWait(int64_t ns) {
    return ns == kForever ? vbp::kWaitForever : ns;
}

struct HandleEntry {
    btkHandle handle;
    btkStdinWaitSource* source;
};

// The sources of one WaitList call, classified.
struct WaitState {
    std::vector<btkSocketWaitSource*> socketSources[3];
    btkFdSet sets[3];
    std::vector<HandleEntry> handles; // in the current order
    std::vector<btkReadyWaitSource*> readySources;
    std::vector<btkPolledWaitSource*> polledSources;
    bool anySocket = false;

    int Kinds() const { return int(polledSources.size()) + (anySocket ? 1 : 0) + (handles.empty() ? 0 : 1); }
};

// One pass with the wait: marks the sources that are ready. False when a blocking wait failed.
bool Pass(WaitState& st, int64_t wait) {
    bool failed = false;
    if (st.anySocket) {
        btkFdSet copies[3] = {st.sets[0], st.sets[1], st.sets[2]};
        btkTimeVal limit = ToTimeVal(wait);
        int r = btkSelect(btkFdSet::kMax, &copies[0], &copies[1], &copies[2],
                          wait == kForever ? nullptr : &limit);
        if (r < 0) failed = true;
        if (r > 0) {
            for (int k = 0; k < 3; ++k)
                for (btkSocketWaitSource* s : st.socketSources[k])
                    if (btkFdIsSet(&copies[k], s->socket)) s->ready = true;
        }
    }
    if (!st.handles.empty()) {
        size_t tries = st.handles.size();
        std::vector<vbp::WaitItem> items(st.handles.size());
        size_t t = 0;
        for (; t < tries; ++t) {
            for (size_t i = 0; i < st.handles.size(); ++i) {
                items[i].fd = int(st.handles[i].handle);
                items[i].want = vbp::kWaitRead;
            }
            int r = vbp::WaitDescriptors(items.data(), items.size(), PlatformWait(wait));
            if (r < 0) failed = true;
            if (r <= 0) break;
            // The first signalled handle in the current order, as a wait for any of them reports.
            size_t i = 0;
            while (i < items.size() && !items[i].ready)
                ++i;
            HandleEntry e = st.handles[i];
            if (e.source->IsReadyNow()) {
                e.source->ready = true;
                break;
            }
            st.handles.erase(st.handles.begin() + long(i));
            st.handles.push_back(e);
        }
        // Every try found a handle signalled but not ready: the waits returned at once, so the pass
        // counts as a failed wait (and the loop pauses instead of spinning).
        if (t == tries) failed = true;
    }
    for (btkReadyWaitSource* s : st.readySources)
        s->ready = true;
    btkTimeVal pollWait = ToTimeVal(wait);
    for (btkPolledWaitSource* s : st.polledSources)
        if (s->Poll(pollWait)) s->ready = true;
    return !failed;
}

// Confirms every ready event; answers the ready and confirmed ones.
int32_t ConfirmReady(btkEventList& list) {
    int32_t count = 0;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        btkEvent* e = list.At(i);
        if (!e || !e->IsSignaled()) continue;
        if (e->Confirm())
            ++count;
        else
            e->GetSource()->ready = false;
    }
    return count;
}

} // namespace

btkWaitSource::~btkWaitSource() = default;

bool btkStdinWaitSource::IsReadyNow() {
    switch (kind) {
    case kPipe: {
        // Bytes to read, or the end of the pipe (signalled with nothing to read): the reader's next
        // read reports the end, which a wait must not hide.
        if (btkPipeHasData(handle)) return true;
        long n = 0;
        return vbp::WaitReadable(int(handle), 0) == 1 && vbp::BytesAvailable(int(handle), n) && n == 0;
    }
    case kConsole:
        return btkConsoleKeyPending(handle);
    default:
        return true;
    }
}

btkEvent::~btkEvent() {
    delete source_;
}

void btkEvent::SetSource(btkWaitSource* source) {
    if (source == source_) return;
    delete source_;
    source_ = source;
}

int32_t btkEvent::NextKind() {
    thrStaticMutexLocker lock(gKindLock);
    return ++CurrentKind;
}

bool btkEvent::Wait(const btkTimeVal& timeout) {
    btkEventList list;
    list.Add(this);
    return WaitList(list, timeout, btkTimeVal(0, kWaitSliceUs)) == 1;
}

int32_t btkEvent::WaitList(btkEventList& list, const btkTimeVal& timeout, const btkTimeVal& step) {
    const int64_t timeoutNs = SpanNs(timeout);
    const bool zeroTimeout = timeout.seconds == 0 && timeout.microseconds == 0;
    if (list.Count() == 0) {
        if (timeoutNs != kForever) vbp::SleepNs(timeoutNs);
        return 0;
    }

    WaitState st;
    for (auto& s : st.sets)
        btkFdZero(&s);
    for (uint32_t i = 0; i < list.Count(); ++i) {
        btkEvent* e = list.At(i);
        if (!e) continue;
        e->Prepare();
        btkWaitSource* src = e->GetSource();
        if (!src) continue;
        src->ready = false;
        if (btkStdinWaitSource* h = src->AsHandle()) {
            st.handles.push_back({h->handle, h});
        } else if (btkSocketWaitSource* s = src->AsSocket()) {
            st.anySocket = true;
            if (s->kind >= 0 && s->kind <= 2) {
                st.socketSources[s->kind].push_back(s);
                btkFdSetAdd(&st.sets[s->kind], s->socket);
            }
        } else if (btkReadyWaitSource* r = src->AsReady()) {
            st.readySources.push_back(r);
        } else if (btkPolledWaitSource* p = src->AsPolled()) {
            st.polledSources.push_back(p);
        }
    }

    const int kinds = st.Kinds();
    int64_t slice = 0;
    if (!zeroTimeout) {
        slice = SpanNs(step);
        if (slice == 0) slice = timeoutNs;
        if (kinds > 0 && slice != kForever) slice /= kinds;
    }
    const int64_t deadline = timeout.DeadlineNs();
    const bool blocking = st.anySocket || !st.handles.empty();

    int64_t wait = 0;
    for (;;) {
        bool ok = Pass(st, wait);
        int32_t count = ConfirmReady(list);
        if (count > 0 || zeroTimeout) return count;

        int64_t now = vbp::MonotonicNs();
        if (!blocking && wait > 0) {
            // Nothing blocked in the pass: sleep out its wait.
            vbp::SleepNs(wait == kForever ? kFailurePauseNs : wait);
            now = vbp::MonotonicNs();
        } else if (!ok && !zeroTimeout) {
            // A failed wait returns at once; pause for the slice so that the loop never spins.
            int64_t pause = slice == kForever || slice == 0 ? kFailurePauseNs : slice;
            if (deadline != kForever) pause = std::min(pause, std::max<int64_t>(deadline - now, 0));
            vbp::SleepNs(pause);
            now = vbp::MonotonicNs();
        }
        if (deadline != kForever && now >= deadline) {
            if (wait == 0 || kinds <= 1) return count;
            Pass(st, 0);
            return ConfirmReady(list);
        }
        int64_t left = deadline == kForever ? kForever : deadline - now;
        wait = (slice == kForever || slice > left) ? left : slice;
    }
}

void btkFdZero(btkFdSet* set) {
    if (set) set->count = 0;
}

void btkFdSetAdd(btkFdSet* set, int socket) {
    if (!set || btkFdIsSet(set, socket) || set->count >= uint32_t(btkFdSet::kMax)) return;
    set->sockets[set->count++] = socket;
}

bool btkFdIsSet(const btkFdSet* set, int socket) {
    if (!set) return false;
    for (uint32_t i = 0; i < set->count; ++i)
        if (set->sockets[i] == socket) return true;
    return false;
}

int btkSelect(int, btkFdSet* read, btkFdSet* write, btkFdSet* except, const btkTimeVal* timeout) {
    btkFdSet* sets[3] = {read, write, except};
    const unsigned wants[3] = {vbp::kWaitRead, vbp::kWaitWrite, vbp::kWaitExcept};
    std::vector<vbp::WaitItem> items;
    for (int k = 0; k < 3; ++k) {
        if (!sets[k]) continue;
        for (uint32_t i = 0; i < sets[k]->count && i < uint32_t(btkFdSet::kMax); ++i) {
            vbp::WaitItem it;
            it.fd = sets[k]->sockets[i];
            it.want = wants[k];
            items.push_back(it);
        }
    }
    int64_t ns = vbp::kWaitForever;
    if (timeout && !timeout->IsInfinite()) ns = SpanNs(*timeout);
    int r = vbp::WaitDescriptors(items.data(), items.size(), ns);
    if (r < 0) return -1;
    size_t n = 0;
    for (int k = 0; k < 3; ++k) {
        if (!sets[k]) continue;
        uint32_t kept = 0, total = std::min(sets[k]->count, uint32_t(btkFdSet::kMax));
        for (uint32_t i = 0; i < total; ++i, ++n)
            if (items[n].ready) sets[k]->sockets[kept++] = sets[k]->sockets[i];
        sets[k]->count = kept;
    }
    return r;
}

// Load steps: the event-kind counter's lock, then the two kinds taken at load.
void toolkit_load_event_kinds() {
    gKindLock = new thrMutex(0);
    gLoadKinds[0] = btkEvent::NextKind();
    gLoadKinds[1] = btkEvent::NextKind();
}

void toolkit_unload_event_kinds() {
    delete gKindLock;
    gKindLock = nullptr;
}

// The kinds taken at load (for the tests).
int32_t btkEventLoadKind(int i) {
    return i >= 0 && i < 2 ? gLoadKinds[i] : 0;
}
