// The server's first-byte decisions without threads, the sub-server stop, and the server loop's
// waits. Sessions on threads are tested with the host's serving loop (tests/host).
#include "vbase/net/btkServerSocket.h"
#include "vbase/net/btkSocketStream.h"

#include "net/loopback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nettest::Listener;

// A server that makes no sessions, so no thread is ever started.
class NoSessionServer : public btkServerSocket {
public:
    btkSessionBase* CreateSession(btkSocketStream*) override {
        ++asked;
        return nullptr;
    }
    int asked = 0;
};

// The first byte (or its absence) decides what the server does with a connection; the connection
// is closed in every case here.
TEST(ServerSocket, FirstByteDecides) {
    const struct {
        const char* name;
        std::string bytes; // sent by the client
        bool closeAfter;   // the client ends its side after the bytes
        int action;
        int asked; // sessions asked for
    } cases[] = {
        {"stop", "S", false, btkServerLoop::kStop, 0},
        {"other byte", "X", false, btkServerLoop::kContinue, 0},
        {"start without a session", "R", false, btkServerLoop::kContinue, 1},
        {"closed before a byte", "", true, btkServerLoop::kContinue, 0},
        {"silent", "", false, btkServerLoop::kContinue, 0},
    };
    for (const auto& t : cases) {
        Listener l;
        int client = nettest::ConnectRaw(l.Port());
        ASSERT_GE(client, 0) << t.name;
        if (!t.bytes.empty()) {
            ASSERT_TRUE(nettest::SendAll(client, t.bytes)) << t.name;
        }
        if (t.closeAfter) ::shutdown(client, SHUT_WR);
        NoSessionServer server;
        server.SetFirstByteTimeout(btkTimeVal(0, 200000));
        auto* stream = new btkSocketStream;
        stream->Attach(l.Accept());
        EXPECT_EQ(server.OnConnection(stream), t.action) << t.name;
        EXPECT_EQ(server.asked, t.asked) << t.name;
        EXPECT_EQ(server.SessionCount(), 0u) << t.name;
        EXPECT_TRUE(nettest::SeesEnd(client)) << t.name;
        ::close(client);
    }
}

TEST(ServerSocket, IdleAndAcceptWithoutListener) {
    NoSessionServer server;
    EXPECT_EQ(server.OnIdle(), btkServerLoop::kContinue);
    EXPECT_EQ(server.AcceptConnection(), nullptr);
    btkServerLoop plain;
    EXPECT_EQ(plain.OnIdle(), btkServerLoop::kContinue);
    EXPECT_EQ(plain.OnConnection(nullptr), btkServerLoop::kStop);
}

TEST(ServerLoop, WaitOnceOnAnEmptyListReturnsAtOnce) {
    btkServerLoop loop;
    EXPECT_EQ(loop.WaitOnce(btkTimeVal::kInfinite, 0), 1);
}

// Stop tells each sub-server once, with a 0 byte, and collects it when its event fires; an exit
// code of 2 shows in WaitOnce.
TEST(ServerLoop, StopTellsSubServers) {
    Listener l;
    btkServerLoop loop;
    loop.listenSocket = new btkStreamSocket;
    loop.running = true;
    auto* sub = new btkSubServer;
    auto* stream = new btkSocketStream;
    ASSERT_TRUE(stream->Connect(btkHostAddress(l.Port(), "127.0.0.1"), btkTimeVal(5, 0)));
    int peer = l.AcceptRaw();
    sub->stream = stream;
    sub->ended = new btkEvent(new btkReadyWaitSource);
    loop.AddSubServer(sub);
    loop.Stop();
    EXPECT_FALSE(loop.running.load());
    EXPECT_EQ(loop.listenSocket, nullptr);
    EXPECT_EQ(loop.SubServerCount(), 0u);
    EXPECT_EQ(loop.events.Count(), 0u);
    EXPECT_EQ(nettest::ReadSome(peer, 1), std::string(1, '\0'));
    ::close(peer);

    auto* failing = new btkSubServer;
    failing->exitCode = 2;
    failing->joined = true;
    failing->ended = new btkEvent(new btkReadyWaitSource);
    loop.AddSubServer(failing);
    EXPECT_EQ(loop.WaitOnce(1, 0), 2);
    EXPECT_EQ(loop.SubServerCount(), 0u);
}

} // namespace
