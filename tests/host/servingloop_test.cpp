// The host's serving loop with threading on: the session handshake end to end over loopback,
// stopping, silent clients, the allow-list and the reaping of ended sessions.
#include "vbase/host/servingloop.h"
#include "vbase/host/threading.h"
#include "vbase/net/btkServerSocket.h"
#include "vbase/net/btkSocketStream.h"

#include "net/loopback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// A session that echoes every 32-bit integer until its client closes.
class EchoSession : public btkSessionBase {
public:
    // The session takes over the stream and deletes it. The counter belongs to the server, which
    // must outlive the session.
    EchoSession(btkSocketStream* stream, std::atomic<int>& destroyed)
        : stream_(stream), destroyed_(destroyed) {}
    // The stream is deleted before the count rises, so a test that sees the new count knows the
    // stream is gone.
    ~EchoSession() override {
        delete stream_;
        ++destroyed_;
    }
    void Run() override {
        for (;;) {
            int32_t v = 0;
            *stream_ >> v;
            // A client that closes makes the read fail, which is the normal way out of the loop.
            // Testing before the echo keeps a value that never arrived from being sent back.
            if (!*stream_) break;
            *stream_ << v << btkFlush;
        }
        stream_->Close();
        // Marking the end comes last, after the stream is closed, and Run touches no member
        // afterwards.
        SetEnded();
    }

private:
    btkSocketStream* stream_;
    std::atomic<int>& destroyed_;
};

class EchoServer : public btkServerSocket {
public:
    btkSessionBase* CreateSession(btkSocketStream* stream) override {
        ++created;
        return new EchoSession(stream, destroyed);
    }
    // Counts sessions, not connections: clients that are refused, silent or send another byte
    // leave it unchanged. Both counters are atomic because the test reads them while other threads
    // may change them.
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
};

// A server served by the loop on a thread of its own; stopped and joined at the end.
class Serving : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(vbase40_enable_threading(), 1); }

    // Listening happens on the test's own thread, so the port is known before Run starts and
    // before a client connects. The short first-byte timeout lets the silent-client test finish
    // quickly.
    void Start(vbServeSettings settings = {}) {
        server_.SetFirstByteTimeout(btkTimeVal(0, 300000));
        loop_ = std::make_unique<vbServingLoop>(server_, std::move(settings));
        ASSERT_TRUE(loop_->Listen());
        port_ = loop_->Port();
        done_ = std::async(std::launch::async, [this] { return loop_->Run(); });
    }
    // True when the loop ended by itself within the seconds.
    bool Ended(int seconds = 10) {
        // With 0 seconds this is a mere poll. Waiting does not take the result, so it can be
        // called repeatedly.
        return done_.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
    }
    // A test may already have ended the loop with the stop byte, so RequestStop is also called
    // after Run has returned.
    void TearDown() override {
        if (!loop_) return;
        loop_->RequestStop();
        ASSERT_TRUE(Ended());
    }

    // An echo round trip through a new session.
    bool RoundTrip(btkSocketStream& s, int32_t v) {
        if (!btkConnectSession(s, btkHostAddress(port_, "127.0.0.1"), btkTimeVal(5, 0))) return false;
        // With the timeout a missing echo fails the round trip instead of hanging the test.
        s.GetChannel()->SetTimeout(5, 0);
        int32_t back = 0;
        s << v << btkFlush;
        s >> back;
        return bool(s) && back == v;
    }
    // Polls up to 500 times at 10 ms, about five seconds. The condition is evaluated once more at
    // the end, so it must be repeatable.
    template <class F> static bool Eventually(F f) {
        for (int i = 0; i < 500 && !f(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return f();
    }

    // Destruction runs backwards: done_ goes first and, coming from std::async, waits for Run to
    // return; then the loop goes, and the server last.
    EchoServer server_;
    std::unique_ptr<vbServingLoop> loop_;
    std::future<bool> done_;
    int port_ = 0;
};

TEST_F(Serving, SessionStartsOnRAndIsReapedAfterItEnds) {
    Start();
    {
        // Leaving this block destroys both client streams, which ends the echo loops and lets the
        // sessions be reaped.
        btkSocketStream a, b;
        ASSERT_TRUE(RoundTrip(a, 11));
        ASSERT_TRUE(RoundTrip(b, 22)); // two sessions at once
        EXPECT_EQ(server_.created.load(), 2);
    }
    EXPECT_TRUE(Eventually([&] { return server_.destroyed.load() == 2; }));
    EXPECT_FALSE(Ended(0));
}

TEST_F(Serving, StopByteEndsTheLoop) {
    Start();
    int c = nettest::ConnectRaw(port_);
    ASSERT_TRUE(nettest::SendAll(c, "S"));
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(nettest::SeesEnd(c));
    ::close(c);
    EXPECT_FALSE(server_.running.load());
    EXPECT_EQ(server_.listenSocket, nullptr);
}

TEST_F(Serving, OtherByteClosesAndServingGoesOn) {
    Start();
    int c = nettest::ConnectRaw(port_);
    ASSERT_TRUE(nettest::SendAll(c, "X"));
    EXPECT_TRUE(nettest::SeesEnd(c));
    ::close(c);
    btkSocketStream s;
    EXPECT_TRUE(RoundTrip(s, 5));
    // Only the round trip made a session; the connection that sent X did not.
    EXPECT_EQ(server_.created.load(), 1);
}

TEST_F(Serving, SilentClientIsClosedWithoutHoldingOthers) {
    Start();
    int silent = nettest::ConnectRaw(port_);
    ASSERT_GE(silent, 0);
    btkSocketStream s;
    EXPECT_TRUE(RoundTrip(s, 99)); // served while the silent client waits
    EXPECT_TRUE(nettest::SeesEnd(silent));
    ::close(silent);
    EXPECT_EQ(loop_->SilentClosed(), 1u);
    EXPECT_EQ(server_.created.load(), 1);
}

TEST_F(Serving, PeersOffTheAllowListAreClosedUnread) {
    vbServeSettings settings;
    settings.allow = {"127.0.0.2", "127.0.3.0/24"};
    Start(settings);
    int refused = nettest::ConnectRaw(port_); // from 127.0.0.1
    ASSERT_GE(refused, 0);
    ASSERT_TRUE(nettest::SendAll(refused, "R"));
    EXPECT_TRUE(nettest::SeesEnd(refused));
    ::close(refused);
    // Polled, because the client may see the close before the counter has changed.
    EXPECT_TRUE(Eventually([&] { return loop_->RefusedPeers() == 1; }));

    for (const char* source : {"127.0.0.2", "127.0.3.9"}) {
        int ok = nettest::ConnectRaw(port_, source);
        ASSERT_GE(ok, 0) << source;
        // The explicit length 5 keeps the zero bytes, where a plain literal would stop after R.
        // The four bytes that follow are 42 with the high byte first, and the same four must come
        // back.
        ASSERT_TRUE(nettest::SendAll(ok, std::string("R\0\0\0\x2a", 5))) << source;
        EXPECT_EQ(nettest::ReadSome(ok, 4), std::string("\0\0\0\x2a", 4)) << source;
        ::close(ok);
    }
    EXPECT_EQ(server_.created.load(), 2);
    EXPECT_EQ(loop_->RefusedPeers(), 1u);
}

TEST(ServingLoop, MalformedAllowListIsRefused) {
    EchoServer server;
    // In turn: too few octets, a prefix above 32, an empty prefix and a host name.
    for (const char* entry : {"127.0.0", "10.0.0.0/33", "10.0.0.0/", "host"}) {
        vbServeSettings settings;
        settings.allow = {entry};
        vbServingLoop loop(server, settings);
        EXPECT_FALSE(loop.Listen()) << entry;
        // After a failed Listen, Run has to return false instead of serving; otherwise this call
        // would block the test.
        EXPECT_FALSE(loop.Run()) << entry;
    }
}

} // namespace
