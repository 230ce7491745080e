// Events and the wait on lists of events, over pipes and socket pairs.
#include "vbase/toolkit/btkEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

int32_t btkEventLoadKind(int i);

namespace {

const btkTimeVal kZero(0, 0);
const btkTimeVal kForever(btkTimeVal::kInfinite, 0);
const btkTimeVal kStep(0, 10000);

// Both ends of a pipe or a socket pair, closed at the end.
struct FdPair {
    int r = -1, w = -1;
    static FdPair Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        return FdPair{fds[0], fds[1]};
    }
    static FdPair Sockets() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        return FdPair{fds[0], fds[1]};
    }
    void CloseWriter() {
        ::close(w);
        w = -1;
    }
    ~FdPair() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
};

void WriteByte(int fd) {
    ASSERT_EQ(::write(fd, "x", 1), 1);
}

// An event that answers Confirm as it is told.
class ConfirmingEvent : public btkEvent {
public:
    ConfirmingEvent(btkWaitSource* s, bool answer) : btkEvent(s), answer_(answer) {}
    bool Confirm() override { return answer_; }

private:
    bool answer_;
};

class CountingPolled : public btkPolledWaitSource {
public:
    explicit CountingPolled(int readyAt) : readyAt_(readyAt) {}
    bool Poll(const btkTimeVal&) override { return ++polls >= readyAt_; }
    int polls = 0;

private:
    int readyAt_;
};

enum class Kind { kPipe, kSocket };

btkWaitSource* SourceFor(Kind kind, int fd) {
    if (kind == Kind::kPipe) return new btkStdinWaitSource(fd, btkStdinWaitSource::kPipe);
    return new btkSocketWaitSource(fd, btkSocketWaitSource::kRead);
}

class EventWaitTest : public ::testing::TestWithParam<Kind> {
protected:
    FdPair MakePair() { return GetParam() == Kind::kPipe ? FdPair::Pipe() : FdPair::Sockets(); }
};

TEST_P(EventWaitTest, ReadyTimeoutZeroAndLaterWrite) {
    FdPair p = MakePair();
    btkEvent e(SourceFor(GetParam(), p.r));
    // Nothing written: a zero timeout polls once and answers 0.
    EXPECT_FALSE(e.Wait(kZero));
    EXPECT_FALSE(e.IsSignaled());
    // Written before the wait: ready at once.
    WriteByte(p.w);
    EXPECT_TRUE(e.Wait(kZero));
    EXPECT_TRUE(e.IsSignaled());
    char c;
    ASSERT_EQ(::read(p.r, &c, 1), 1);
    // No limit, with the byte written later by another thread.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        WriteByte(p.w);
    });
    EXPECT_TRUE(e.Wait(kForever));
    writer.join();
}

TEST_P(EventWaitTest, PeerGoneCountsAsReadableInsteadOfSpinning) {
    FdPair p = MakePair();
    btkEvent e(SourceFor(GetParam(), p.r));
    p.CloseWriter();
    // The reader's next read reports the end; the wait must not hide it (and loop forever).
    EXPECT_TRUE(e.Wait(kForever));
}

INSTANTIATE_TEST_SUITE_P(PipeAndSocket, EventWaitTest, ::testing::Values(Kind::kPipe, Kind::kSocket));

TEST(EventWait, EmptyListAnswersZero) {
    btkEventList list;
    EXPECT_EQ(btkEvent::WaitList(list, kForever, kStep), 0);
    EXPECT_EQ(btkEvent::WaitList(list, btkTimeVal(0, 1000), kStep), 0);
}

TEST(EventWait, ConfirmFalseDoesNotCount) {
    FdPair p = FdPair::Sockets();
    WriteByte(p.w);
    ConfirmingEvent refused(new btkSocketWaitSource(p.r, btkSocketWaitSource::kRead), false);
    btkEvent ready(new btkReadyWaitSource);
    btkEventList list;
    list.Add(&refused);
    list.Add(&ready);
    EXPECT_EQ(btkEvent::WaitList(list, btkTimeVal(0, 50000), kStep), 1);
    EXPECT_FALSE(refused.IsSignaled());
    EXPECT_TRUE(ready.IsSignaled());
}

TEST(EventWait, HandleNotReadyByItsKindMovesBehindTheOthers) {
    // A console source on a pipe with data is signalled but has no key waiting (not a terminal);
    // the pipe source behind it is found in the same pass.
    FdPair a = FdPair::Pipe(), b = FdPair::Pipe();
    WriteByte(a.w);
    WriteByte(b.w);
    btkEvent console(new btkStdinWaitSource(a.r, btkStdinWaitSource::kConsole));
    btkEvent pipe(new btkStdinWaitSource(b.r, btkStdinWaitSource::kPipe));
    btkEventList list;
    list.Add(&console);
    list.Add(&pipe);
    EXPECT_EQ(btkEvent::WaitList(list, kZero, kStep), 1);
    EXPECT_FALSE(console.IsSignaled());
    EXPECT_TRUE(pipe.IsSignaled());
    // Alone, the signalled console source never becomes ready: the wait ends at its deadline.
    btkEventList alone;
    alone.Add(&console);
    EXPECT_EQ(btkEvent::WaitList(alone, btkTimeVal(0, 30000), kStep), 0);
}

TEST(EventWait, PolledSourceIsAskedEachPass) {
    auto* polled = new CountingPolled(3);
    btkEvent e(polled);
    EXPECT_TRUE(e.Wait(btkTimeVal(5, 0)));
    EXPECT_EQ(polled->polls, 3);
}

TEST(EventWait, InvalidDescriptorFailsWithoutEndingEarly) {
    FdPair p = FdPair::Sockets();
    int closed = ::dup(p.r);
    ::close(closed);
    btkEvent e(new btkSocketWaitSource(closed, btkSocketWaitSource::kRead));
    // Every wait fails; the call goes on (pausing between passes) to its deadline and answers 0.
    EXPECT_FALSE(e.Wait(btkTimeVal(0, 30000)));
}

TEST(EventWait, HighDescriptorIsWaitedFor) {
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_cur <= 1500) GTEST_SKIP() << "descriptor limit too low";
    FdPair p = FdPair::Sockets();
    int high = ::dup2(p.r, 1500);
    ASSERT_EQ(high, 1500);
    WriteByte(p.w);
    btkEvent e(new btkSocketWaitSource(high, btkSocketWaitSource::kRead));
    EXPECT_TRUE(e.Wait(kZero));
    ::close(high);
}

TEST(EventWait, SourcesAndCasts) {
    btkEvent e;
    EXPECT_FALSE(e.IsSignaled());
    auto* s = new btkSocketWaitSource(3, btkSocketWaitSource::kWrite);
    e.SetSource(s);
    EXPECT_EQ(s->AsSocket(), s);
    EXPECT_EQ(s->AsHandle(), nullptr);
    EXPECT_EQ(s->AsOther(), nullptr);
    e.SetSource(new btkReadyWaitSource); // the socket source is deleted (ASan checks)
    btkStdinWaitSource in;
    EXPECT_EQ(in.handle, btkStdInHandle());
    EXPECT_EQ(in.kind, btkStdinWaitSource::kConsole);
    EXPECT_EQ(btkProcess::StdStream.GetIHandle(), -1);
    EXPECT_EQ(btkProcess::StdStream.GetOHandle(), -1);
}

TEST(EventKinds, TwoKindsTakenAtLoadThenCounting) {
    EXPECT_EQ(btkEventLoadKind(0), 1);
    EXPECT_EQ(btkEventLoadKind(1), 2);
    int32_t before = btkEvent::CurrentKind;
    EXPECT_EQ(btkEvent::NextKind(), before + 1);
    EXPECT_EQ(btkEvent::CurrentKind, before + 1);
}

TEST(FdSet, DuplicatesKeptOnceAndTheSixtyFifthIgnored) {
    btkFdSet set;
    btkFdZero(&set);
    btkFdSetAdd(&set, 7);
    btkFdSetAdd(&set, 7);
    EXPECT_EQ(set.count, 1u);
    for (int s = 100; s < 200; ++s)
        btkFdSetAdd(&set, s);
    EXPECT_EQ(set.count, 64u);
    EXPECT_TRUE(btkFdIsSet(&set, 162));
    EXPECT_FALSE(btkFdIsSet(&set, 163));
}

TEST(FdSet, SelectKeepsOnlyReadySockets) {
    FdPair a = FdPair::Sockets(), b = FdPair::Sockets();
    WriteByte(b.w);
    btkFdSet read;
    btkFdZero(&read);
    btkFdSetAdd(&read, a.r);
    btkFdSetAdd(&read, b.r);
    EXPECT_EQ(btkSelect(64, &read, nullptr, nullptr, &kZero), 1);
    ASSERT_EQ(read.count, 1u);
    EXPECT_EQ(read.sockets[0], b.r);
}

} // namespace
