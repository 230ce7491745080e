// Generic stream buffers over Read and Write operations, and the channel base.
#include "vbase/toolkit/btkStreamBuf.h"

#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkEvent.h"
#include "vbase/toolkit/btkStdMemAPI.h"

#include "platform/clock.h"
#include "platform/poll.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr const char* kSource = "basictk/baselib/streamsrc/gensbuf";
// The pause before asking again where there is nothing to wait on.
constexpr int64_t kPauseNs = 1000000;

using traits = std::streambuf::traits_type;

// The waits of one transfer between answers that moved nothing: on the channel's wait source for
// the direction, until the channel's time-out, counted from the first wait, has passed. Without a
// channel or a source there is nothing to wait on, and a short pause keeps the retries from
// spinning.
class RetryWait {
public:
    RetryWait(btkStreamChannel* channel, bool input) : channel_(channel), input_(input) {}

    /// After an answer that moved nothing: true to ask again, false when the time-out has passed.
    bool Wait() {
        if (!started_) Start();
        const int64_t now = vbp::MonotonicNs();
        if (now >= deadline_) return false;
        const int64_t left = deadline_ - now;
        if (event_.GetSource())
            event_.Wait(deadline_ == INT64_MAX ? btkTimeVal(btkTimeVal::kInfinite, 0) : Span(left));
        else
            vbp::SleepNs(std::min(left, kPauseNs));
        return true;
    }

private:
    void Start() {
        started_ = true;
        if (!channel_) return;
        deadline_ = channel_->GetTimeout().DeadlineNs();
        event_.SetSource(input_ ? channel_->NewInputWaitSource() : channel_->NewOutputWaitSource());
    }

    static btkTimeVal Span(int64_t ns) {
        int64_t seconds = std::min<int64_t>(ns / 1000000000, btkTimeVal::kInfinite - 1);
        return btkTimeVal(int32_t(seconds), int32_t(ns % 1000000000 / 1000));
    }

    btkStreamChannel* channel_;
    bool input_;
    bool started_ = false;
    int64_t deadline_ = INT64_MAX;
    btkEvent event_; // owns the wait source
};

// The shared step of every SetBufferSize: refused for a size of 0 or one smaller than the bytes the
// buffer keeps; otherwise a fresh block of parts x n bytes takes them (moveKept places them) and
// replaces the old one.
template <class Buffer, class MoveKept>
bool ReplaceBlock(Buffer& buffer, uint32_t n, uint32_t kept, uint64_t parts, MoveKept moveKept) {
    if (n == 0 || n < kept) return false;
    char* fresh = btkStreamBufStorage::NewBlock(parts * n);
    if (!fresh) return false;
    moveKept(fresh);
    btkStreamBufStorage::FreeBlock(buffer.block);
    buffer.block = fresh;
    buffer.size = n;
    return true;
}

} // namespace

// --- storage -----------------------------------------------------------------------------------------

btkStreamBufStorage::~btkStreamBufStorage() {
    FreeBlock(block);
}

char* btkStreamBufStorage::NewBlock(uint64_t n) {
    if (n == 0 || n > SIZE_MAX) return nullptr;
    return static_cast<char*>(btkDefaultMemAPI.alloc(size_t(n)));
}

void btkStreamBufStorage::FreeBlock(char* b) {
    if (b) btkDefaultMemAPI.free(b);
}

// --- input -------------------------------------------------------------------------------------------

bool btkIStreamBuf::AllocateBuffers() {
    if (block) return false;
    block = NewBlock(size);
    if (!block) return false;
    setg(block, block, block);
    return true;
}

void btkIStreamBuf::MoveUnread(char* start) {
    uint32_t unread = Unread();
    if (unread && start != gptr()) std::memmove(start, gptr(), unread);
    setg(start, start, start + unread);
}

btkIStreamBuf::int_type btkIStreamBuf::Fill(bool* noRoom) {
    *noRoom = false;
    if (!block) AllocateBuffers();
    if (!block) return traits::eof();
    MoveUnread(block);
    uint32_t unread = Unread();
    if (size <= unread) {
        *noRoom = true;
        return traits::eof();
    }
    uint32_t room = size - unread;
    RetryWait retry(channel, true);
    long n;
    while ((n = Read(block + unread, room)) == 0) {
        if (!retry.Wait()) return traits::eof();
    }
    if (n < 0) return traits::eof();
    if (uint64_t(n) > room) n = long(room); // a source never delivers more than it was asked for
    setg(block, block, block + unread + n);
    return traits::to_int_type(*gptr());
}

int btkIStreamBuf::FillMore() {
    bool noRoom = false;
    if (traits::eq_int_type(Fill(&noRoom), traits::eof())) return noRoom ? 0 : -1;
    return 1;
}

btkIStreamBuf::int_type btkIStreamBuf::underflow() {
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
    bool noRoom = false;
    return Fill(&noRoom);
}

btkIStreamBuf::int_type btkIStreamBuf::overflow(int_type) {
    _Abort("btkIStreamBuf::overflow () can not be called", kSource, 154);
    return traits::eof();
}

bool btkIStreamBuf::SetBufferSize(uint32_t n) {
    return ReplaceBlock(*this, n, Unread(), 1, [&](char* fresh) { MoveUnread(fresh); });
}

// --- output ------------------------------------------------------------------------------------------

bool btkOStreamBuf::AllocateBuffers() {
    if (block) return false;
    block = NewBlock(size);
    if (!block) return false;
    setp(block, block + size);
    return true;
}

void btkOStreamBuf::MovePending(char* start, uint32_t capacity) {
    uint32_t pending = Pending();
    if (pending && start != pbase()) std::memmove(start, pbase(), pending);
    setp(start, start + capacity);
    pbump(int(pending));
}

int btkOStreamBuf::Flush() {
    uint32_t remaining = Pending();
    if (remaining < 1) return 0;
    const char* next = pbase();
    RetryWait retry(channel, false);
    while (remaining) {
        long n = Write(next, remaining);
        if (n == 0 && retry.Wait()) continue;
        if (n <= 0) {
            // What was taken is gone; only the bytes not taken stay pending.
            setp(const_cast<char*>(next), epptr());
            pbump(int(remaining));
            MovePending(PutStart(), size);
            return -1;
        }
        if (uint64_t(n) > remaining) n = long(remaining);
        next += n;
        remaining -= uint32_t(n);
    }
    setp(PutStart(), PutStart() + size);
    return 0;
}

long btkOStreamBuf::MakeRoom() {
    if (!block) AllocateBuffers();
    if (!block) return -1;
    uint32_t pending = Pending();
    if (pending < 1) return 0;
    RetryWait retry(channel, false);
    long n;
    while ((n = Write(pbase(), pending)) == 0) {
        if (!retry.Wait()) return -1;
    }
    if (n < 0) return -1;
    if (uint64_t(n) > pending) n = long(pending);
    // The bytes not taken move to the start; the put area continues after them.
    char* start = PutStart();
    uint32_t left = pending - uint32_t(n);
    if (left) std::memmove(start, pbase() + n, left);
    setp(start, start + size);
    pbump(int(left));
    return n;
}

btkOStreamBuf::int_type btkOStreamBuf::overflow(int_type c) {
    if (traits::eq_int_type(c, traits::eof())) return Flush() == 0 ? traits::not_eof(c) : traits::eof();
    if (MakeRoom() < 0 || pptr() == epptr()) return traits::eof();
    *pptr() = traits::to_char_type(c);
    pbump(1);
    return c;
}

btkOStreamBuf::int_type btkOStreamBuf::underflow() {
    _Abort("btkOStreamBuf::underflow () can not be called", kSource, 302);
    return traits::eof();
}

int btkOStreamBuf::sync() {
    return Flush();
}

bool btkOStreamBuf::SetBufferSize(uint32_t n) {
    return ReplaceBlock(*this, n, Pending(), 1, [&](char* fresh) { MovePending(fresh, n); });
}

// --- both --------------------------------------------------------------------------------------------

bool btkIOStreamBuf::AllocateBuffers() {
    if (block) return false;
    block = NewBlock(2 * uint64_t(size));
    if (!block) return false;
    setg(block, block, block);
    setp(block + size, block + 2 * uint64_t(size));
    return true;
}

btkIOStreamBuf::int_type btkIOStreamBuf::underflow() {
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
    // A request written before the read of its reply is sent before the reader waits.
    if (Flush() != 0) return traits::eof();
    bool noRoom = false;
    return Fill(&noRoom);
}

bool btkIOStreamBuf::SetBufferSize(uint32_t n) {
    return ReplaceBlock(*this, n, std::max(Unread(), Pending()), 2, [&](char* fresh) {
        MoveUnread(fresh);
        MovePending(fresh + n, n);
    });
}

// --- channels ----------------------------------------------------------------------------------------

void btkStreamChannel::SetStreamBuf(std::streambuf* buffer) {
    streamBuf_ = buffer;
    atEnd_ = false;
    if (auto* generic = dynamic_cast<btkStreamBufStorage*>(buffer)) generic->channel = this;
}

std::streambuf* btkStreamChannel::BeginInput() {
    std::streambuf* view = InputView();
    if (view) inUse_ = true;
    return view;
}

void btkStreamChannel::EndInput() {
    inUse_ = false;
    ReleaseInputView();
}

std::streambuf* btkStreamChannel::BeginOutput() {
    std::streambuf* view = OutputView();
    if (view) inUse_ = true;
    return view;
}

void btkStreamChannel::EndOutput() {
    inUse_ = false;
    ReleaseOutputView();
}

void btkStreamChannel::SetTimeout(int32_t, int32_t) {}

btkTimeVal btkStreamChannel::GetTimeout() const {
    return btkTimeVal(btkTimeVal::kInfinite, 0);
}

std::streambuf* btkStreamChannel::ViewOf(btkIStreamBuf* buffer, bool fillFirst) {
    if (fillFirst && buffer->FillMore() < 0) SetAtEnd();
    view_.Set(buffer->UnreadBegin(), buffer->UnreadEnd());
    return &view_;
}
