// Generic stream buffers, channels and the typed data streams over them.
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkDataStream.h"
#include "vbase/toolkit/btkStdStream.h"
#include "vbase/toolkit/btkStreamBuf.h"
#include "vbase/toolkit/btkString.h"

#include "toolkit/dbg_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <istream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A source and sink that follow a script of answers: each Read or Write takes the next count (0:
// nothing yet, -1: end or error); the script's end means "as much as asked".
struct Scripted : btkIOStreamBuf {
    explicit Scripted(uint32_t n = 16) { size = n; }
    long Read(char* dst, uint32_t n) override {
        long k = Next(reads, long(n));
        for (long i = 0; i < k; ++i)
            dst[i] = char('a' + (produced++ % 26));
        asked.push_back(n);
        return k;
    }
    long Write(const char* src, uint32_t n) override {
        long k = Next(writes, long(n));
        if (k > 0) sent.append(src, size_t(k));
        return k;
    }
    static long Next(std::deque<long>& q, long n) {
        if (q.empty()) return n;
        long k = q.front();
        q.pop_front();
        return k < 0 ? -1 : std::min(k, n);
    }
    std::deque<long> reads, writes;
    std::vector<uint32_t> asked;
    std::string sent;
    int produced = 0;
};

TEST(StreamBuf, FillAsksAgainUntilBytesOrEnd) {
    Scripted b;
    b.reads = {0, 0, 0, 5, -1};
    char got[8] = {};
    EXPECT_EQ(b.sgetn(got, 5), 5);
    EXPECT_EQ(std::string(got, 5), "abcde");
    EXPECT_EQ(b.sgetc(), EOF); // -1 ends the input
}

TEST(StreamBuf, FillMovesUnreadBytesToTheStart) {
    Scripted b; // 16 bytes
    b.reads = {16};
    EXPECT_EQ(b.sbumpc(), 'a');
    char skip[5];
    b.sgetn(skip, 5); // 10 unread at the end of the block
    ASSERT_EQ(b.Unread(), 10u);
    EXPECT_EQ(b.FillMore(), 1); // the 10 move to the start; 6 bytes of room are asked for
    EXPECT_EQ(b.asked.back(), 6u);
    EXPECT_EQ(b.Unread(), 16u);
    EXPECT_EQ(b.FillMore(), 0); // full: no room, which is not the end
    EXPECT_EQ(std::string(b.UnreadBegin(), 11), "ghijklmnopq");
}

TEST(StreamBuf, MakeRoomKeepsWhatWasNotTaken) {
    Scripted b(300);
    b.writes = {100};
    std::string data(300, 'p');
    ASSERT_EQ(b.sputn(data.data(), 300), 300);
    EXPECT_EQ(b.sputc('q'), 'q'); // full: one write takes 100 of 300
    EXPECT_EQ(b.sent.size(), 100u);
    EXPECT_EQ(b.Pending(), 201u);
    EXPECT_EQ(b.pubsync(), 0);
    EXPECT_EQ(b.sent, data + "q");
    EXPECT_EQ(b.Pending(), 0u);
}

TEST(StreamBuf, FlushErrorKeepsTheUnsentBytes) {
    Scripted b;
    b.writes = {0, 3, -1};
    b.sputn("0123456789", 10);
    EXPECT_EQ(b.pubsync(), -1);
    EXPECT_EQ(b.sent, "012");
    EXPECT_EQ(b.Pending(), 7u);
    EXPECT_EQ(b.pubsync(), 0);
    EXPECT_EQ(b.sent, "0123456789");
}

TEST(StreamBuf, SetBufferSizeKeepsDataOrRefuses) {
    Scripted b;
    b.writes = {-1};
    b.sputn("0123456789", 10);
    EXPECT_FALSE(b.SetBufferSize(9)); // smaller than the pending output
    EXPECT_FALSE(b.SetBufferSize(0));
    EXPECT_EQ(b.size, 16u);
    b.reads = {12};
    EXPECT_EQ(b.sgetc(), EOF); // the flush before the read fails: nothing is read
    EXPECT_TRUE(b.SetBufferSize(40));
    EXPECT_EQ(b.Pending(), 10u);
    EXPECT_EQ(b.sgetc(), 'a'); // now the flush succeeds and the read follows
    EXPECT_EQ(b.sent, "0123456789");
    EXPECT_EQ(b.Unread(), 12u);
    EXPECT_FALSE(b.SetBufferSize(11)); // smaller than the unread input
    EXPECT_TRUE(b.SetBufferSize(12));
    char got[12];
    EXPECT_EQ(b.sgetn(got, 12), 12);
    EXPECT_EQ(std::string(got, 12), "abcdefghijkl");
}

// One-direction buffers over a string.
struct StringIn : btkIStreamBuf {
    explicit StringIn(std::string s) : text(std::move(s)) { size = 8; }
    long Read(char* d, uint32_t n) override {
        size_t k = std::min(size_t(n), text.size() - at);
        if (k == 0) return -1;
        text.copy(d, k, at);
        at += k;
        return long(k);
    }
    std::string text;
    size_t at = 0;
};
struct StringOut : btkOStreamBuf {
    StringOut() { size = 8; }
    long Write(const char* s, uint32_t n) override {
        sent.append(s, n);
        return long(n);
    }
    std::string sent;
};

TEST(StreamBuf, SetBufferSizeOfEachDirectionKeepsItsBytes) {
    StringIn in("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(in.sbumpc(), 'a'); // 7 unread of a block of 8
    EXPECT_FALSE(in.SetBufferSize(6));
    EXPECT_TRUE(in.SetBufferSize(20));
    EXPECT_EQ(in.size, 20u);
    char got[25];
    EXPECT_EQ(in.sgetn(got, 25), 25);
    EXPECT_EQ(std::string(got, 25), "bcdefghijklmnopqrstuvwxyz");

    StringOut out;
    out.sputn("01234", 5);
    EXPECT_FALSE(out.SetBufferSize(4));
    EXPECT_TRUE(out.SetBufferSize(6));
    EXPECT_EQ(out.Pending(), 5u);
    out.sputn("567", 3); // one byte of room, then a send makes more
    EXPECT_EQ(out.pubsync(), 0);
    EXPECT_EQ(out.sent, "01234567");
}

TEST(StreamBuf, ReadingSendsPendingOutputFirst) {
    Scripted b;
    b.sputn("req", 3);
    EXPECT_TRUE(b.sent.empty());
    EXPECT_EQ(b.sgetc(), 'a');
    EXPECT_EQ(b.sent, "req");
}

int printingHook(const char* message, const char* source, int line) {
    std::fprintf(stderr, "%s|%s|%d\n", message, source, line);
    return 1;
}

TEST(StreamBufDeath, WrongDirectionIsFatal) {
    EXPECT_EXIT(
        {
            btk_set_abort_hook(printingHook);
            btkStdInBuf in(-1);
            in.sputc('x');
        },
        ::testing::ExitedWithCode(1),
        "btkIStreamBuf::overflow \\(\\) can not be called\\|basictk/baselib/streamsrc/gensbuf\\|154\n");
    EXPECT_EXIT(
        {
            btk_set_abort_hook(printingHook);
            btkHandleOStreamBuf out(-1);
            out.sgetc();
        },
        ::testing::ExitedWithCode(1),
        "btkOStreamBuf::underflow \\(\\) can not be called\\|basictk/baselib/streamsrc/gensbuf\\|302\n");
}

// A socket pair: a channel over one end, the test plays the peer on the other.
struct SocketBuf : btkIOStreamBuf {
    explicit SocketBuf(int s) : fd(s) { size = 4096; }
    long Read(char* d, uint32_t n) override {
        ssize_t r = ::recv(fd, d, n, 0);
        return r > 0 ? long(r) : -1;
    }
    long Write(const char* s, uint32_t n) override {
        ssize_t r = ::send(fd, s, n, MSG_NOSIGNAL);
        return r >= 0 ? long(r) : -1;
    }
    int fd;
};

struct SocketChannel : btkStreamChannel {
    explicit SocketChannel(int s) : buf(s) { SetStreamBuf(&buf); }
    btkWaitSource* NewInputWaitSource() override { return new btkSocketWaitSource(buf.fd, 0); }
    btkWaitSource* NewOutputWaitSource() override { return new btkSocketWaitSource(buf.fd, 1); }
    bool TimedOut() const override { return timedOut; }
    std::streambuf* InputView() override { return ViewOf(&buf, btkSocketIsReadable(buf.fd)); }
    void ReleaseInputView() override {}
    std::streambuf* OutputView() override { return nullptr; }
    void ReleaseOutputView() override {}
    SocketBuf buf;
    bool timedOut = false;
};

struct TimedStream : btkTimedDataStream {
    ~TimedStream() override { Close(); }
    bool DoClose() override {
        ++closes;
        return true;
    }
    int closes = 0;
};

// A connected socket pair: the channel's end and the test's peer end (closed early by a test that
// sets it to -1).
struct SocketPair : ::testing::Test {
    void SetUp() override {
        int s[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
        mine = s[0];
        peer = s[1];
    }
    void TearDown() override {
        ::close(mine);
        if (peer >= 0) ::close(peer);
    }
    int mine = -1, peer = -1;
};

struct Pair : SocketPair {
    void SetUp() override {
        SocketPair::SetUp();
        channel = new SocketChannel(mine);
        stream.Attach(channel, btkDataCodec::Network());
    }
    void TearDown() override {
        stream.Close();
        delete channel;
        SocketPair::TearDown();
    }
    void Send(const std::string& s) { ASSERT_EQ(::send(peer, s.data(), s.size(), 0), ssize_t(s.size())); }
    std::string Receive() {
        char b[256];
        ssize_t n = ::recv(peer, b, sizeof b, MSG_DONTWAIT);
        return n > 0 ? std::string(b, size_t(n)) : std::string();
    }
    SocketChannel* channel = nullptr;
    TimedStream stream;
};

TEST_F(Pair, TypedValuesCrossTheSocket) {
    stream << int32_t(1) << 1.0 << "abc" << uint8_t(7);
    EXPECT_EQ(Receive(), ""); // buffered until flushed
    stream << btkFlush;
    EXPECT_EQ(Receive(), std::string("\0\0\0\1\x3f\xf0\0\0\0\0\0\0\0\0\0\3abc\7", 20));
    Send(std::string("\xff\xff\xff\xfe\0\0\0\2hi", 10));
    int32_t i = 0;
    btkString s;
    stream >> i >> s;
    EXPECT_TRUE(bool(stream));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(s, "hi");
    stream << btkEndl;
    EXPECT_EQ(Receive(), "\n");
}

TEST_F(Pair, PollPeeksWithoutConsuming) {
    uint8_t b = 0;
    EXPECT_EQ(stream.Poll(b), 1); // nothing buffered yet
    EXPECT_FALSE(stream.WaitReadable(btkTimeVal(0, 0)));
    Send("\x2a");
    EXPECT_TRUE(stream.WaitReadable(btkTimeVal(5, 0)));
    EXPECT_EQ(stream.Poll(b), 0);
    EXPECT_EQ(b, 0x2a);
    EXPECT_FALSE(channel->InUse());
    uint8_t again = 0;
    stream >> again; // the same byte
    EXPECT_EQ(again, 0x2a);
    ::close(peer);
    peer = -1;
    EXPECT_EQ(stream.Poll(b), 2); // the channel saw the end of its input
    EXPECT_EQ(stream.GetState(), 0u);
}

TEST_F(Pair, EndOfInputAndTimeOutSetTheirBits) {
    ::close(peer);
    peer = -1;
    int32_t v = 5;
    stream >> v;
    EXPECT_EQ(stream.GetState(), uint32_t(btkDataStreamBase::kEof));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(bool(stream));
    stream.Attach(channel, btkDataCodec::Network()); // good again
    EXPECT_TRUE(bool(stream));
    channel->timedOut = true;
    EXPECT_TRUE(stream.TimedOut());
    stream >> v;
    EXPECT_EQ(stream.GetState(), uint32_t(btkDataStreamBase::kBad)); // end of file after a time-out
}

// A channel over a non-blocking socket: a Read or Write that would block moves nothing (0), and
// `idle` counts those answers. A buffer that asked again at once would count thousands of them while
// the peer keeps it waiting; one that waits on the channel's wait source counts a few.
struct NonBlockingBuf : btkIOStreamBuf {
    explicit NonBlockingBuf(int s) : fd(s) { size = 4096; }
    long Read(char* d, uint32_t n) override { return Answer(::recv(fd, d, n, MSG_DONTWAIT)); }
    long Write(const char* s, uint32_t n) override {
        return Answer(::send(fd, s, n, MSG_DONTWAIT | MSG_NOSIGNAL));
    }
    long Answer(ssize_t r) {
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            ++idle;
            return 0;
        }
        return r > 0 ? long(r) : -1;
    }
    int fd;
    int idle = 0;
};

struct WaitingChannel : btkStreamChannel {
    WaitingChannel(int s, btkTimeVal t) : buf(s), timeout(t) { SetStreamBuf(&buf); }
    btkWaitSource* NewInputWaitSource() override {
        return new btkSocketWaitSource(buf.fd, btkSocketWaitSource::kRead);
    }
    btkWaitSource* NewOutputWaitSource() override {
        return new btkSocketWaitSource(buf.fd, btkSocketWaitSource::kWrite);
    }
    btkTimeVal GetTimeout() const override { return timeout; }
    std::streambuf* InputView() override { return nullptr; }
    void ReleaseInputView() override {}
    std::streambuf* OutputView() override { return nullptr; }
    void ReleaseOutputView() override {}
    NonBlockingBuf buf;
    btkTimeVal timeout;
};

using Clock = std::chrono::steady_clock;

struct WaitPair : SocketPair {
    void TearDown() override {
        if (later.joinable()) later.join();
        SocketPair::TearDown();
    }
    // Runs the peer's part on its own thread after a pause of 100 ms.
    template <class F> void Later(F f) {
        later = std::thread([f] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            f();
        });
    }
    // Fills the socket's send buffer until it takes no more: the bytes it took.
    size_t FillSendBuffer() {
        int small = 4096;
        ::setsockopt(mine, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        std::string chunk(512, 'f');
        size_t total = 0;
        for (ssize_t r; (r = ::send(mine, chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0;)
            total += size_t(r);
        return total;
    }
    std::thread later;
};

TEST_F(WaitPair, ReadWaitsOnTheInputSourceUntilThePeerDelivers) {
    for (btkTimeVal timeout : {btkTimeVal(btkTimeVal::kInfinite, 0), btkTimeVal(30, 0)}) {
        WaitingChannel channel(mine, timeout);
        Later([this] { ASSERT_EQ(::send(peer, "late", 4, 0), 4); });
        char got[4];
        EXPECT_EQ(channel.buf.sgetn(got, 4), 4);
        EXPECT_EQ(std::string(got, 4), "late");
        EXPECT_LE(channel.buf.idle, 3) << timeout.seconds;
        later.join();
    }
}

TEST_F(WaitPair, ReadGivesUpAtTheChannelsTimeOut) {
    const struct {
        btkTimeVal timeout;
        int atLeastMs;
    } cases[] = {{btkTimeVal(0, 0), 0}, {btkTimeVal(0, 200000), 200}};
    for (const auto& c : cases) {
        WaitingChannel channel(mine, c.timeout);
        Clock::time_point start = Clock::now();
        EXPECT_EQ(channel.buf.sgetc(), EOF); // the peer stays silent
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_GE(ms, c.atLeastMs);
        EXPECT_LT(ms, 20000);
        EXPECT_LE(channel.buf.idle, 10);
        // A time-out loses nothing: what comes later is read.
        ASSERT_EQ(::send(peer, "x", 1, 0), 1);
        EXPECT_EQ(channel.buf.sbumpc(), 'x');
    }
}

TEST_F(WaitPair, FlushWaitsOnTheOutputSourceUntilThePeerDrains) {
    const size_t stuck = FillSendBuffer();
    ASSERT_GT(stuck, 0u);
    const std::string data(4096, 'd');
    const size_t total = stuck + data.size();
    size_t drained = 0;
    Later([&] {
        char b[1024];
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        pollfd p{peer, POLLIN, 0};
        while (drained < total && Clock::now() < end && ::poll(&p, 1, 100) >= 0) {
            ssize_t n = ::recv(peer, b, sizeof b, MSG_DONTWAIT);
            if (n > 0) drained += size_t(n);
        }
    });
    WaitingChannel channel(mine, btkTimeVal(btkTimeVal::kInfinite, 0));
    ASSERT_EQ(channel.buf.sputn(data.data(), std::streamsize(data.size())), std::streamsize(data.size()));
    EXPECT_EQ(channel.buf.pubsync(), 0);
    EXPECT_EQ(channel.buf.Pending(), 0u);
    EXPECT_GE(channel.buf.idle, 1); // the socket was full when the flush began
    EXPECT_LE(channel.buf.idle, 50);
    later.join();
    EXPECT_EQ(drained, total);
}

TEST_F(WaitPair, FlushGivesUpAtTheChannelsTimeOutAndKeepsThePendingBytes) {
    ASSERT_GT(FillSendBuffer(), 0u);
    WaitingChannel channel(mine, btkTimeVal(0, 200000));
    channel.buf.sputn("kept", 4);
    EXPECT_EQ(channel.buf.pubsync(), -1); // the peer never reads
    EXPECT_EQ(channel.buf.Pending(), 4u);
    EXPECT_LE(channel.buf.idle, 10);
}

// A data stream over a memory buffer.
struct MemStream : btkDataStream {
    ~MemStream() override { Close(); }
    bool DoClose() override { return true; }
};

TEST(DataStream, CodecResultsBecomeStateBits) {
    // The text codec gives every result: 0 a value, 2 the end, 4 no value; a full sink gives 3.
    const struct {
        const char* input;
        int room; // -1: unlimited sink
        uint32_t state;
    } cases[] = {{"5 ", -1, 0}, {"5", -1, 1}, {"x ", -1, 2}, {"5 ", 0, 4}};
    for (const auto& c : cases) {
        std::stringbuf in(c.input);
        MemStream s;
        s.Attach(&in, btkDataCodec::Text());
        int32_t v = 0;
        s >> v;
        struct Full : std::stringbuf {
            int_type overflow(int_type) override { return traits_type::eof(); }
        } full;
        if (c.room == 0) {
            s.Attach(&full, nullptr);
            s << int32_t(1);
        }
        EXPECT_EQ(s.GetState(), c.state) << c.input;
    }
}

TEST(DataStream, NothingHappensOnceAStateBitIsSet) {
    std::stringbuf buf(std::string("\0\0", 2));
    MemStream s;
    EXPECT_FALSE(bool(s)); // closed until attached with a codec
    s.Attach(&buf, btkDataCodec::Network());
    char block[4] = {};
    EXPECT_EQ(s.ReadBytes(block, 0), 0u);
    EXPECT_EQ(s.GetState(), 0u);
    int32_t v = 3;
    s >> v; // two bytes: short read
    EXPECT_EQ(s.GetState(), 1u);
    EXPECT_EQ(s.ReadBytes(block, 4), 0u);
    s << int32_t(9) << btkEndl;
    s.WriteBytes("zz", 2);
    EXPECT_EQ(buf.str(), std::string("\0\0", 2)); // nothing written, nothing synchronised
    EXPECT_EQ(v, 3);
    s.Attach(&buf, btkDataCodec::Network());
    s << int32_t(9);
    EXPECT_EQ(s.GetState(), 0u);
    EXPECT_TRUE(s.Close());
    EXPECT_FALSE(s.IsOpen());
    EXPECT_TRUE(s.Close()); // already closed
}

TEST(DataStream, ReadBytesAtTheEndSetsEof) {
    std::stringbuf buf("abc");
    MemStream s;
    s.Attach(&buf, btkDataCodec::Native());
    char b[8];
    EXPECT_EQ(s.ReadBytes(b, 8), 3u);
    EXPECT_EQ(s.GetState(), 0u);
    EXPECT_EQ(s.ReadBytes(b, 8), 0u);
    EXPECT_EQ(s.GetState(), 1u);
}

TEST(StdStreams, StdOutChannelFlushesWhenDestroyed) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    int saved = ::dup(1);
    ::dup2(p[1], 1);
    {
        btkStdOutStream out(0);
        out.GetBuffer()->sputn("bye", 3);
        EXPECT_EQ(out.BeginInput(), nullptr);
        EXPECT_EQ(out.NewInputWaitSource(), nullptr);
    }
    ::dup2(saved, 1);
    ::close(saved);
    ::close(p[1]);
    char b[8];
    EXPECT_EQ(::read(p[0], b, sizeof b), 3);
    ::close(p[0]);
    btkStdOutStream none(7);
    EXPECT_EQ(none.GetOHandle(), -1);
}

} // namespace
