// The network file client against an independent server written in Python from the protocol's
// layouts (peers/bnfs_fake_server.py), which can be told to answer wrongly: malformed, truncated
// and oversized replies fail the operation with their code, are reported, and make the pool drop
// the connection. Also the pool: reuse, its window, caching off, dead connections, looked-up ports.
#include "vbase/net/BNFSConnection.h"

#include "net/BNFSConnectionPool.h"
#include "net/loopback.h"
#include "net/peer_process.h"
#include "net/zone_guard.h"

#include "vbase/net/btkSocketStream.h"
#include "vbase/net/unibnfs.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using nettest::Peer;
using nettest::PeerProcess;

double g_now = 1000.0;
double FakeNow() {
    return g_now;
}

class ConnectionToPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server_.Port(), 0) << server_.FirstLine();
        cacheWas_ = BNFSConnection::CacheEnable(true);
    }
    void TearDown() override {
        BNFSConnection::CacheEnable(false); // drops every idle connection
        BNFSConnection::CacheEnable(cacheWas_);
        BNFSConnection::SetReplyTimeout(btkTimeVal(btkTimeVal::kInfinite, 0));
        bnfsPool_SetClock(nullptr);
    }

    BNFSConnection* Open() {
        bnfsError e = 0;
        return BNFSConnection::Open(e, "127.0.0.1", server_.Port());
    }
    // Sessions the server has seen start.
    int Sessions() {
        BNFSConnection* c = Open();
        btkString n;
        bnfsError e = 0;
        bool ok = c && c->OtherRequest("CONNECTIONS", n, e);
        BNFSConnection::Close(c);
        return ok ? std::atoi(n.Text()) : -1;
    }

    PeerProcess server_{Peer("bnfs_fake_server.py", {"--list", "b,a,b", "--name", "peer-one"})};
    bool cacheWas_ = false;
};

// Each scenario breaks the reply to the next request; the operation fails with its code, and the
// connection is not handed out again.
TEST_F(ConnectionToPeer, BrokenRepliesFailAndTheConnectionIsDropped) {
    const struct {
        const char* scenario;
        const char* op;
        bnfsError code; // -1: the operation fails without a code
        const char* report;
    } cases[] = {
        {"unknown-tag", "isdir", 2, "BadMessage 'Q'\n"},
        {"zero-tag", "isdir", -1, ""},
        {"overflow", "read", 2, "BadMessage 'e'\n"},
        {"negative-chunk", "read", 2, "BadMessage 'e'\n"},
        {"chunk-tag", "read", 2, "BadMessage 'x'\n"},
        {"truncate", "open", 2, ""},
        {"n-truncate", "isdir", 2, ""},
        {"close", "isdir", 2, ""},
        {"split", "size", 2, "BadMessage 'i'\n"},
        {"huge-list", "list", 2, ""},
        {"huge-string", "list", 2, ""},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.scenario);
        const int before = Sessions();
        BNFSConnection* c = Open();
        ASSERT_NE(c, nullptr);
        btkString ok;
        bnfsError e = 0;
        ASSERT_TRUE(c->OtherRequest((std::string("MISBEHAVE\n") + t.scenario).c_str(), ok, e));

        e = -1;
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        int got = 0, size = 0, handle = 0;
        btkPathList list;
        testing::internal::CaptureStderr();
        bool done = false;
        if (std::strcmp(t.op, "isdir") == 0) done = c->IsDir("/x", e);
        if (std::strcmp(t.op, "read") == 0) done = c->ReadFile(0, 1, 0, buffer, 10, got, e);
        if (std::strcmp(t.op, "open") == 0) done = c->OpenFile(handle, "/x", true, 1, e);
        if (std::strcmp(t.op, "size") == 0) done = c->FileGetSize("/x", size, e);
        if (std::strcmp(t.op, "list") == 0) done = c->ListDir("/x", list, e);
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(done);
        EXPECT_EQ(e, t.code);
        EXPECT_EQ(report, t.report);
        EXPECT_EQ(std::string(buffer + 10, 6), "######"); // nothing beyond the count asked for
        bnfsError alive = 0;
        EXPECT_FALSE(c->IsAlive(alive));
        BNFSConnection::Close(c);

        // The next operation works, on a new session.
        BNFSConnection* next = Open();
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next->IsDir("/x", e));
        BNFSConnection::Close(next);
        EXPECT_EQ(Sessions(), before + 1);
    }
}

TEST_F(ConnectionToPeer, StalledReplyTimesOutWithCode12) {
    BNFSConnection::SetReplyTimeout(btkTimeVal(0, 500000));
    BNFSConnection* c = Open();
    ASSERT_NE(c, nullptr);
    btkString ok;
    bnfsError e = 0;
    ASSERT_TRUE(c->OtherRequest("MISBEHAVE\nstall", ok, e));
    EXPECT_FALSE(c->IsDir("/x", e));
    EXPECT_EQ(e, kBnfsTimedOut);
    EXPECT_FALSE(c->IsAlive(e)); // a stream that failed is not alive, whatever its input holds
    BNFSConnection::Close(c);
    BNFSConnection* next = Open();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next->GetStream(), nullptr);
    EXPECT_TRUE(next->IsDir("/x", e));
    BNFSConnection::Close(next);
}

TEST_F(ConnectionToPeer, RepliesReachTheCaller) {
    BNFSConnection* c = Open();
    ASSERT_NE(c, nullptr);
    bnfsError e = 0;
    btkPathList list;
    ASSERT_TRUE(c->ListDir("/dir", list, e));
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_STREQ(list.At(0).c_str(), "\\dir\\f");
    EXPECT_STREQ(list.At(1).c_str(), "\\dir\\d\\*");

    btkStringArray names;
    btkString server;
    ASSERT_TRUE(c->ListServers(names, server, e));
    EXPECT_EQ(server, "peer-one");
    ASSERT_EQ(names.Count(), 2u); // sorted, the doubled name once
    EXPECT_EQ(names[0], "a");
    EXPECT_EQ(names[1], "b");

    {
        nettest::ZoneGuard zone("Europe/Berlin");
        btkTime t1(0), t2(0), t3(0), summer;
        ASSERT_TRUE(c->FileGetTimes("/f", t1, t2, t3, e));
        // 2021-07-01 12:00:00 in Berlin is summer time: 10:00 UTC.
        ASSERT_TRUE(summer.Set(2021, 7, 1, 10, 0, 0, -2));
        EXPECT_EQ(t1.GetTime(), summer.GetTime());
        EXPECT_EQ(t3.GetTime(), summer.GetTime());
    }

    char data[5000];
    int got = 0;
    ASSERT_TRUE(c->ReadFile(0, 1, 0, data, sizeof data, got, e));
    EXPECT_EQ(got, 5000);
    EXPECT_EQ(uint8_t(data[4999]), uint8_t(4999 & 0xff));
    int size = 0, version = 0;
    btkString name, rest, url;
    EXPECT_TRUE(c->FileGetSize("/f", size, e) && size == 1234);
    EXPECT_TRUE(c->GetFileVersion("/f", 0, version, name, e) && version == 1);
    EXPECT_TRUE(c->LibSearch("/", "a", "b", rest, e) && rest == "/lib/x");
    EXPECT_TRUE(c->GetPropertiesURL("/f", url, e) && url == "http://props");
    BNFSConnection::Close(c);
}

// Offsets, counts and whence values that the wire cannot carry fail before anything is sent.
TEST_F(ConnectionToPeer, ValuesTheWireCannotCarryFailWithCode4) {
    BNFSConnection* c = Open();
    ASSERT_NE(c, nullptr);
    char b[4];
    int got = 0;
    const struct {
        const char* name;
        bool (*run)(BNFSConnection&, char*, int&, bnfsError&);
    } cases[] = {
        {"whence 5", [](BNFSConnection& k, char*, int&, bnfsError& e) { return k.SetOff(0, 5, 0, e); }},
        {"offset 2^31",
         [](BNFSConnection& k, char*, int&, bnfsError& e) { return k.SetOff(0, 0, 1L << 31, e); }},
        {"read offset", [](BNFSConnection& k, char* p, int& g,
                           bnfsError& e) { return k.ReadFile(0, 0, -(1L << 32), p, 4, g, e); }},
        {"negative count",
         [](BNFSConnection& k, char* p, int& g, bnfsError& e) { return k.ReadFile(0, 1, 0, p, -1, g, e); }},
        {"write offset",
         [](BNFSConnection& k, char* p, int&, bnfsError& e) { return k.WriteFile(0, 0, 1L << 40, p, 4, e); }},
    };
    for (const auto& t : cases) {
        bnfsError e = 0;
        EXPECT_FALSE(t.run(*c, b, got, e)) << t.name;
        EXPECT_EQ(e, kBnfsOperationFailed) << t.name;
    }
    bnfsError e = 0;
    EXPECT_TRUE(c->IsDir("/x", e)); // still in step
    BNFSConnection::Close(c);
}

TEST_F(ConnectionToPeer, PoolReusesWithinItsWindow) {
    bnfsPool_SetClock(FakeNow);
    const int before = Sessions();
    BNFSConnection* a = Open();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetUseCount(), 1);
    BNFSConnection::Close(a);
    EXPECT_EQ(a->GetUseCount(), 0);
    EXPECT_TRUE(bnfsPool_Holds(a));
    BNFSConnection* b = Open();
    EXPECT_EQ(b, a);
    EXPECT_EQ(b->GetUseCount(), 1);
    BNFSConnection::Close(b);
    EXPECT_EQ(Sessions(), before); // the session the count was asked on, reused all along

    g_now += 60.0;
    EXPECT_TRUE(BNFSConnection::CacheEnable(true));
    EXPECT_TRUE(bnfsPool_Holds(a)); // 60 seconds idle: still kept
    g_now += 0.5;
    BNFSConnection::CacheEnable(true);
    EXPECT_FALSE(bnfsPool_Holds(a));
    EXPECT_EQ(Sessions(), before + 1);
}

TEST_F(ConnectionToPeer, CachingOffDropsAtTheLastClose) {
    EXPECT_TRUE(BNFSConnection::CacheEnable(false));
    EXPECT_FALSE(BNFSConnection::CacheEnable(false));
    BNFSConnection* a = Open();
    BNFSConnection* b = Open();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetUseCount(), 2);
    BNFSConnection::Close(b);
    EXPECT_TRUE(bnfsPool_Holds(a)); // still in use
    BNFSConnection::Close(a);
    EXPECT_FALSE(bnfsPool_Holds(a));
    EXPECT_EQ(bnfsPool_Count(), 0u);
}

TEST_F(ConnectionToPeer, ConnectionTheServerClosedIsReplaced) {
    const int before = Sessions();
    BNFSConnection* a = Open();
    ASSERT_NE(a, nullptr);
    btkString bye;
    bnfsError e = 0;
    ASSERT_TRUE(a->OtherRequest("HANGUP", bye, e));
    BNFSConnection::Close(a);
    BNFSConnection* b = Open();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsDir("/x", e));
    BNFSConnection::Close(b);
    EXPECT_EQ(Sessions(), before + 1);
}

TEST_F(ConnectionToPeer, ClosedOrFailedStreamIsNotAlive) {
    BNFSConnection* a = Open();
    ASSERT_NE(a, nullptr);
    bnfsError e = 0;
    EXPECT_TRUE(a->IsAlive(e));
    a->GetStream()->Close();
    e = 0;
    EXPECT_FALSE(a->IsAlive(e));
    EXPECT_EQ(e, kBnfsConnectionLost);
    EXPECT_FALSE(a->IsDir("/x", e));
    EXPECT_EQ(e, kBnfsConnectionLost);
    BNFSConnection::Close(a);
    BNFSConnection* b = Open(); // the look-up drops the dead one
    EXPECT_FALSE(bnfsPool_Holds(a));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsDir("/x", e));
    BNFSConnection::Close(b);
}

TEST_F(ConnectionToPeer, NoServerGivesCode3) {
    bnfsError e = 0;
    EXPECT_EQ(BNFSConnection::Open(e, "127.0.0.1", nettest::ClosedPort()), nullptr);
    EXPECT_EQ(e, kBnfsCannotConnect);
}

// Port -1 asks the host's name server; the connection is a pool entry of its own.
TEST_F(ConnectionToPeer, LookedUpPortIsItsOwnPoolEntry) {
    const std::string port = std::to_string(server_.Port());
    PeerProcess names(Peer("nms_fake_server.py", {"--record", "__PORT_NUMBER__=0", "--record",
                                                  "__PORT_NUMBER__=" + port + ",__SERVER_NAME__=bnfsd"}));
    ASSERT_GT(names.Port(), 0);
    vbtest::EnvGuard env("QMVNMSPORT", std::to_string(names.Port()).c_str());
    bnfsError e = 0;
    BNFSConnection* looked = BNFSConnection::Open(e, "127.0.0.1", -1);
    ASSERT_NE(looked, nullptr);
    EXPECT_EQ(looked->GetPort(), -1);
    BNFSConnection* direct = Open();
    EXPECT_NE(direct, looked);
    EXPECT_TRUE(looked->IsDir("/x", e));
    BNFSConnection::Close(direct);
    BNFSConnection::Close(looked);
    EXPECT_EQ(BNFSConnection::Open(e, "127.0.0.1", -1), looked); // reused under its own key
    BNFSConnection::Close(looked);
}

} // namespace

namespace {

// In a child process: an idle pooled connection and the registered location at exit. The exit
// clean-up switches caching off, drops the connection and deletes the location; leak checking sees
// nothing left.
TEST(ConnectionPoolChild, DISABLED_ExitWithAnIdleConnection) {
    const char* port = std::getenv("VB_TEST_FAKE_PORT");
    ASSERT_NE(port, nullptr);
    bnfsError e = 0;
    uni_register_bnfs_location();
    BNFSConnection* c = BNFSConnection::Open(e, "127.0.0.1", std::atoi(port));
    ASSERT_NE(c, nullptr);
    BNFSConnection::Close(c);
    ASSERT_TRUE(bnfsPool_Holds(c));
    std::printf("pooled\n");
}

TEST(ConnectionPool, ExitDropsIdleConnections) {
    PeerProcess server(Peer("bnfs_fake_server.py"));
    ASSERT_GT(server.Port(), 0);
    vbtest::ChildResult r =
        vbtest::RunChild({vbtest::SelfPath(), "--gtest_also_run_disabled_tests",
                          "--gtest_filter=ConnectionPoolChild.DISABLED_ExitWithAnIdleConnection"},
                         {"VB_TEST_FAKE_PORT=" + std::to_string(server.Port())});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("pooled\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

} // namespace
