// The data stream over a TCP connection: the session handshake, peeking, time-outs, the state bits
// of a closed or reset peer, and the output sent when the stream closes.
#include "vbase/net/btkSocketStream.h"

#include "net/loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using nettest::Listener;

// A client stream connected to a raw peer descriptor on the server side.
struct Connected {
    Listener listener;
    btkSocketStream stream;
    int peer = -1;

    explicit Connected(bool handshake = false) {
        btkHostAddress to(listener.Port(), "127.0.0.1");
        bool ok = handshake ? btkConnectSession(stream, to, btkTimeVal(5, 0))
                            : stream.Connect(to, btkTimeVal(5, 0));
        if (ok) peer = listener.AcceptRaw();
    }
    ~Connected() {
        if (peer >= 0) ::close(peer);
    }
};

TEST(SocketStream, HandshakeSendsRFirst) {
    Connected c(true);
    ASSERT_GE(c.peer, 0);
    EXPECT_TRUE(bool(c.stream));
    EXPECT_EQ(nettest::ReadSome(c.peer, 1), "R");
    EXPECT_EQ(c.stream.GetIHandle(), btkInvalidHandle);
    EXPECT_EQ(c.stream.GetOHandle(), btkInvalidHandle);
}

TEST(SocketStream, HandshakeToAClosedPortLeavesNothing) {
    btkSocketStream stream;
    EXPECT_FALSE(
        btkConnectSession(stream, btkHostAddress(nettest::ClosedPort(), "127.0.0.1"), btkTimeVal(5, 0)));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.GetSocket(), nullptr);
    EXPECT_EQ(stream.GetChannel(), nullptr);
    uint8_t b = 7;
    EXPECT_EQ(stream.Poll(b), btkTimedDataStream::kPollNoView);
    EXPECT_FALSE(stream.WaitReadable(btkTimeVal(0, 0)));
}

TEST(SocketStream, ValuesTravelInNetworkOrder) {
    Connected c;
    ASSERT_GE(c.peer, 0);
    c.stream << int32_t(1) << "abc" << btkFlush;
    EXPECT_EQ(nettest::ReadSome(c.peer, 11), std::string("\0\0\0\1\0\0\0\3abc", 11));
    ASSERT_TRUE(nettest::SendAll(c.peer, std::string("\xff\xff\xff\xfe\0\0\0\2hi", 10)));
    int32_t v = 0;
    btkString s;
    c.stream >> v >> s;
    EXPECT_EQ(v, -2);
    EXPECT_EQ(s, "hi");
    EXPECT_TRUE(bool(c.stream));
}

TEST(SocketStream, PollPeeksWithoutConsuming) {
    Connected c;
    ASSERT_GE(c.peer, 0);
    uint8_t b = 0;
    EXPECT_EQ(c.stream.Poll(b), btkTimedDataStream::kPollNothingYet);
    ASSERT_TRUE(nettest::SendAll(c.peer, "Q"));
    ASSERT_TRUE(c.stream.WaitReadable(btkTimeVal(5, 0)));
    EXPECT_EQ(c.stream.Poll(b), btkTimedDataStream::kPollByte);
    EXPECT_EQ(b, 'Q');
    EXPECT_EQ(c.stream.Poll(b), btkTimedDataStream::kPollByte); // still there
    uint8_t read = 0;
    c.stream >> read;
    EXPECT_EQ(read, 'Q');
    EXPECT_EQ(c.stream.GetState(), 0u);

    ::shutdown(c.peer, SHUT_WR);
    ASSERT_TRUE(c.stream.WaitReadable(btkTimeVal(5, 0)));
    EXPECT_EQ(c.stream.Poll(b), btkTimedDataStream::kPollEnd);
    EXPECT_EQ(c.stream.GetState(), 0u); // Poll leaves the state alone
}

TEST(SocketStream, SilentPeerTimesOutAsBad) {
    Connected c;
    ASSERT_GE(c.peer, 0);
    EXPECT_FALSE(c.stream.WaitReadable(btkTimeVal(0, 50000)));
    c.stream.GetChannel()->SetTimeout(0, 200000);
    auto start = std::chrono::steady_clock::now();
    int32_t v = 42;
    c.stream >> v;
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(v, 42);
    EXPECT_EQ(c.stream.GetState(), uint32_t(btkDataStreamBase::kBad));
    EXPECT_TRUE(c.stream.TimedOut());
    EXPECT_GE(waited, std::chrono::milliseconds(150));
}

// How the end of a connection shows in the state: a plain close is the end of the file, a reset
// (a socket error) is bad.
TEST(SocketStream, PeerEndStates) {
    const struct {
        const char* name;
        bool reset;
        uint32_t state;
    } cases[] = {{"close", false, btkDataStreamBase::kEof}, {"reset", true, btkDataStreamBase::kBad}};
    for (const auto& t : cases) {
        Connected c;
        ASSERT_GE(c.peer, 0) << t.name;
        if (t.reset) {
            linger l{1, 0};
            ::setsockopt(c.peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(c.peer);
        c.peer = -1;
        uint8_t b = 0;
        c.stream >> b;
        EXPECT_EQ(c.stream.GetState(), t.state) << t.name;
        EXPECT_FALSE(c.stream.TimedOut()) << t.name;
        c.stream << uint8_t(1) << btkFlush; // skipped once a bit is set
        EXPECT_EQ(c.stream.GetState(), t.state) << t.name;
    }
}

TEST(SocketStream, CloseSendsPendingOutput) {
    Connected c;
    ASSERT_GE(c.peer, 0);
    for (int32_t i = 0; i < 3000; ++i) // more than one buffer: some is sent early, the rest on close
        c.stream << i;
    EXPECT_TRUE(c.stream.Close());
    EXPECT_FALSE(c.stream.IsOpen());
    std::string got = nettest::ReadSome(c.peer, 12001);
    ASSERT_EQ(got.size(), 12000u);
    EXPECT_EQ(got.substr(11996), std::string("\0\0\x0b\xb7", 4));
    EXPECT_TRUE(nettest::SeesEnd(c.peer));
}

TEST(SocketStream, AttachAnAcceptedSocket) {
    Listener l;
    int client = nettest::ConnectRaw(l.Port());
    ASSERT_GE(client, 0);
    btkSocketStream server;
    server.Attach(l.Accept());
    ASSERT_TRUE(bool(server));
    ASSERT_TRUE(nettest::SendAll(client, std::string("\0\0\0\x07", 4)));
    int32_t v = 0;
    server >> v;
    EXPECT_EQ(v, 7);
    ::close(client);
}

} // namespace
