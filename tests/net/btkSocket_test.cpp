// IPv4 sockets on loopback: connect, accept, send and receive, waits, a closed peer, datagrams, and
// the error codes recorded on the socket object; address texts and the error map.
#include "vbase/net/btkSocket.h"
#include "vbase/toolkit/btkString.h"

#include "platform/error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

TEST(SocketAddress, ParseDotted) {
    const struct {
        const char* text;
        bool ok;
        int a, b, c, d;
    } cases[] = {
        {"10.0.0.1", true, 10, 0, 0, 1},
        {"010.0.0.1", true, 8, 0, 0, 1},
        {"0x7f.0.0.0xFF", true, 127, 0, 0, 255},
        {"255.255.255.255", true, 255, 255, 255, 255},
        {"10.0.0.1x", false},
        {"10.0.0", false},
        {"256.1.1.1", false},
        {"1.2.3.-1", false},
        {"4294967297.0.0.1", false},
        {"1.2.3.4.5", false},
        {"1..2.3", false},
        {"", false},
        {"09.1.1.1", false},
        {" 1.2.3.4", false},
    };
    for (const auto& c : cases) {
        int out[4] = {-7, -7, -7, -7};
        EXPECT_EQ(btkParseDotted(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out[0], c.a) << c.text;
            EXPECT_EQ(out[1], c.b) << c.text;
            EXPECT_EQ(out[2], c.c) << c.text;
            EXPECT_EQ(out[3], c.d) << c.text;
        } else {
            EXPECT_EQ(out[0], -7) << c.text; // nothing stored on failure
        }
    }
    EXPECT_FALSE(btkParseDotted(nullptr, nullptr));
}

TEST(SocketAddress, RecordsAndTexts) {
    btkSocketAddress a;
    ASSERT_TRUE(btkMakeSocketAddress(&a, "192.168.1.20", 0x1234));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t want[16] = {2, 0, 0x12, 0x34, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::string(bytes, bytes + 16), std::string(want, want + 16));
    EXPECT_EQ(btkSocketAddressToText(a), "192.168.1.20");
    btkSetSocketAddressPort(&a, 80);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 80);
    EXPECT_EQ(bytes[4], 192);
    ASSERT_TRUE(btkMakeSocketAddress(&a, "localhost", 1)); // answered locally
    EXPECT_EQ(a.address[0], 127);
    btkSocketAddress kept;
    EXPECT_FALSE(btkMakeSocketAddress(&kept, "", 1));
    EXPECT_EQ(kept.family, 0);
}

TEST(SocketError, Map) {
    const struct {
        uint32_t platform;
        int32_t code;
    } cases[] = {
        {38, 3},    {2, 5},    {0x80028CA2u, 6}, {183, 7},   {5, 8},     {1816, 9},         {111, 11},
        {39, 12},   {19, 13},  {267, 14},        {87, 16},   {6, 17},    {36, 19},          {1344, 20},
        {1361, 21}, {162, 22}, {10004, 22},      {1055, 23}, {1131, 24}, {0x80030020u, 25}, {158, 26},
        {1307, 30}, {148, 32}, {145, 33},        {3, 34},    {1005, 35}, {10054, 4},        {10055, 4},
        {10061, 4}, {0, 4},    {31, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(btkSocketErrorFromCode(c.platform), c.code) << c.platform;
}

// A listening TCP socket on 127.0.0.1 with a system-chosen port.
struct Listener : btkStreamSocket {
    Listener() {
        EXPECT_TRUE(Create(kStream));
        EXPECT_TRUE(Bind(0, "127.0.0.1"));
        EXPECT_EQ(::listen(handle, 4), 0);
    }
};

// Counts the open and close hooks.
struct Counted : btkStreamSocket {
    int opened = 0, closed = 0;
    void OnOpen() override { ++opened; }
    void OnClose() override { ++closed; }
};

TEST(StreamSocket, ConnectAcceptSendReceive) {
    Listener server;
    EXPECT_GT(server.port, 0);
    btkStreamSocket client;
    ASSERT_TRUE(client.Open("127.0.0.1", server.port, btkTimeVal(5, 0)));
    EXPECT_EQ(client.error, 1);

    Counted peer;
    ASSERT_TRUE(peer.Create(btkSocket::kStream)); // replaced by the accepted handle
    ASSERT_TRUE(server.AcceptInto(peer));
    EXPECT_EQ(peer.opened, 2);
    EXPECT_EQ(peer.closed, 1);
    btkString address;
    peer.GetPeerAddress(address);
    EXPECT_EQ(address, "127.0.0.1");

    EXPECT_EQ(peer.WaitReadyMs(0, 1), 2);  // nothing to read yet: the time passed
    EXPECT_EQ(peer.WaitReady(0, 0, 2), 1); // writable
    EXPECT_EQ(client.Send("hello", 5, 0), 5);
    EXPECT_EQ(peer.WaitReady(btkTimeVal::kInfinite, 0, 1), 1);
    EXPECT_EQ(peer.WaitReady(0, 0, 3), 2); // readable and writable: two sets
    char buf[16] = {};
    EXPECT_EQ(peer.Recv(buf, sizeof buf, 0), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_TRUE(peer.SetReceiveBufferSize(8192));

    client.Close();
    EXPECT_EQ(client.handle, -1);
    EXPECT_EQ(peer.Recv(buf, sizeof buf, 0), 0); // the peer closed
    EXPECT_EQ(peer.error, 1);
    // Sending to the closed peer fails with a recorded error and no signal.
    int r = 0;
    for (int i = 0; i < 100 && r >= 0; ++i)
        r = peer.Send("x", 1, 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(peer.error, 4);
    peer.Close();
    EXPECT_EQ(peer.closed, 2);
    EXPECT_EQ(peer.WaitReady(0, 0, 1), 0); // no handle: the wait fails
}

TEST(StreamSocket, OpenFailures) {
    int closedPort = 0;
    {
        Listener gone;
        closedPort = gone.port;
    }
    btkStreamSocket s;
    EXPECT_FALSE(s.Open("127.0.0.1", closedPort, btkTimeVal(5, 0))); // refused
    EXPECT_EQ(s.handle, -1);
    EXPECT_EQ(s.error, 4);
    btkStreamSocket unknown;
    EXPECT_FALSE(unknown.Open("", 80, btkTimeVal(1, 0))); // no socket is made
    EXPECT_EQ(unknown.handle, -1);
    EXPECT_EQ(unknown.error, 1);
    char c;
    EXPECT_EQ(unknown.Recv(&c, 1, 0), -1); // no handle
    EXPECT_EQ(unknown.error, 4);
}

// Fails every send as the system does when it has no buffer space, or with a reset connection.
struct Failing : btkStreamSocket {
    uint32_t platformError = 0;
    bool SendRaw(const void*, int, int*, int) override {
        vbp::SetLastError(platformError);
        return false;
    }
};

TEST(StreamSocket, SendFailureCodes) {
    const struct {
        uint32_t platform;
        int32_t code;
    } cases[] = {{10055, 65}, {10054, 4}, {10004, 22}};
    for (const auto& c : cases) {
        Failing s;
        s.platformError = c.platform;
        EXPECT_EQ(s.Send("x", 1, 0), -1);
        EXPECT_EQ(s.error, c.code) << c.platform;
        ASSERT_TRUE(s.Create(btkSocket::kStream));
        EXPECT_EQ(s.error, 1); // reset by each create
    }
}

TEST(DatagramSocket, SendToRecvFrom) {
    btkDatagramSocket a, b;
    ASSERT_TRUE(a.OpenBroadcastBound());
    EXPECT_GT(a.port, 0);
    ASSERT_TRUE(b.Create(btkSocket::kDatagram));
    ASSERT_TRUE(b.Bind(0, "127.0.0.1"));
    btkSocketAddress to;
    ASSERT_TRUE(btkMakeSocketAddress(&to, "127.0.0.1", b.port));
    ASSERT_TRUE(a.SendTo(to, "ping", 4));
    ASSERT_EQ(b.WaitReady(5, 0, 1), 1);
    char buf[8] = {};
    int count = -1;
    btkSocketAddress from;
    ASSERT_TRUE(b.RecvFrom(from, buf, sizeof buf, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(btkSocketAddressToText(from), "127.0.0.1");
    const auto* port = reinterpret_cast<const uint8_t*>(&from.port);
    EXPECT_EQ(int(port[0]) << 8 | port[1], a.port);
}

} // namespace

namespace {

size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        n += e.exists() ? 1 : 0;
    return n;
}

TEST(StreamSocket, ConnectTimesOutOnAFullBacklog) {
    // A listener that never accepts drops further connection requests once its queue is full, so
    // a connect with a short time-out must give up instead of waiting for the system's retries.
    Listener server;
    ASSERT_EQ(::listen(server.handle, 0), 0);
    std::vector<std::unique_ptr<btkStreamSocket>> clients;
    bool timedOut = false;
    for (int i = 0; i < 16 && !timedOut; ++i) {
        auto c = std::make_unique<btkStreamSocket>();
        if (c->Open("127.0.0.1", server.port, btkTimeVal(0, 200000))) {
            clients.push_back(std::move(c));
            continue;
        }
        timedOut = true;
        EXPECT_EQ(c->handle, -1);
        EXPECT_EQ(c->error, 4);
    }
    EXPECT_TRUE(timedOut);
}

TEST(StreamSocket, ConnectCloseCyclesKeepNoDescriptors) {
    Listener server;
    size_t before = OpenDescriptors();
    for (int i = 0; i < 50; ++i) {
        btkStreamSocket client, peer;
        ASSERT_TRUE(client.Open("127.0.0.1", server.port, btkTimeVal(btkTimeVal::kInfinite, 0)));
        ASSERT_TRUE(server.AcceptInto(peer));
    } // both closed by their destructors
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
