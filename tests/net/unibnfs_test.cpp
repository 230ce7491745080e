// The "bnfs" location: its URLs, what its operations send and give back (against the Python server
// of peers/bnfs_fake_server.py on loopback), and the root listing of servers, which falls through
// to broadcast, multicast and DNS-domain discovery and so runs only inside network namespaces the
// test makes. End to end through the uniform file layer against the real server is in
// tests/host/fileservice_test.cpp.
#include "vbase/net/unibnfs.h"

#include "net/BNFSConnectionPool.h"
#include "net/loopback.h"
#include "net/netns.h"
#include "net/peer_process.h"
#include "net/unibnfsLocation.h"

#include "vbase/net/BNFSConnection.h"
#include "vbase/unifiles/uni.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using nettest::Peer;
using nettest::PeerProcess;

unibnfslocation& Location() {
    uni_register_bnfs_location();
    return *unibnfslocation::Instance();
}

TEST(UniBnfs, MakeURL) {
    const struct {
        const char* rest;
        const char* url; // null: refused
    } cases[] = {
        {"/a/b", "bnfs://a/b"}, {"//h/a", "bnfs://h/a"}, {"//h:5/a", "bnfs://h:5/a"},
        {"a", nullptr},         {"", nullptr},
    };
    for (const auto& c : cases) {
        btkString url;
        EXPECT_EQ(Location().MakeURL(c.rest, url), c.url != nullptr) << c.rest;
        if (c.url) EXPECT_EQ(url, c.url) << c.rest;
    }
}

TEST(UniBnfs, RegistrationTurnsCachingOnAndRegistersAgain) {
    BNFSConnection::CacheEnable(false);
    const int a = uni_register_bnfs_location();
    EXPECT_TRUE(BNFSConnection::CacheEnable(true));
    const int b = uni_register_bnfs_location();
    EXPECT_NE(a, b);
    EXPECT_EQ(unilocation::GetLocation("bnfs://h/x"), unibnfslocation::Instance());
}

class Served : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GT(server_.Port(), 0); }
    void TearDown() override {
        BNFSConnection::CacheEnable(false);
        BNFSConnection::CacheEnable(true);
    }
    std::string Rest(const std::string& path) const {
        return "//127.0.0.1:" + std::to_string(server_.Port()) + path;
    }

    PeerProcess server_{Peer("bnfs_fake_server.py")};
};

TEST_F(Served, OperationsAnswerWhatTheServerSent) {
    unibnfslocation& l = Location();
    EXPECT_TRUE(l.IsDir(Rest("/x").c_str()));
    int size = 0;
    EXPECT_TRUE(l.FileGetSize(Rest("/x").c_str(), size));
    EXPECT_EQ(size, 1234);
    btkString url;
    EXPECT_TRUE(l.GetPropertiesURL(Rest("/x").c_str(), url));
    EXPECT_EQ(url, "http://props");
    EXPECT_TRUE(l.DirAllowedDispModes());

    // A server's listing: "\*" ends a directory's path.
    uniDirPtr d(l.OpenDir(Rest("/dir").c_str(), nullptr, 0));
    ASSERT_NE(d, nullptr);
    std::string names;
    btkString name;
    bool isDir = false;
    while (d->ReadNext(name, isDir, false) && !name.IsEmpty())
        names += std::string(name.Text()) + (isDir ? "/ " : " ");
    EXPECT_EQ(names, "f d/ ");

    // Neutral data asks the server for nothing, but needs it reachable.
    uniPtrArray results;
    EXPECT_TRUE(l.GetNeutralData(Rest("/x").c_str(), uniPtrArray(), results));
    EXPECT_EQ(results.Count(), 0u);
    const std::string nobody = "//127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/x";
    EXPECT_FALSE(l.GetNeutralData(nobody.c_str(), uniPtrArray(), results));
    EXPECT_FALSE(l.PutNeutralData(nobody.c_str(), uniPtrArray()));
    EXPECT_FALSE(l.IsDir("//"));
    EXPECT_EQ(l.OpenFile(nobody.c_str(), 1), nullptr);
}

TEST_F(Served, FileKeepsItsConnectionUntilClosed) {
    unibnfslocation& l = Location();
    std::unique_ptr<unifile> f(l.OpenFile(Rest("/f").c_str(), 1));
    ASSERT_NE(f, nullptr);
    auto* file = static_cast<unibnfsfile*>(f.get());
    BNFSConnection* c = file->GetConnection();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetUseCount(), 1);
    char buf[100];
    unsigned n = 0;
    EXPECT_TRUE(f->Read(buf, sizeof buf, n));
    EXPECT_EQ(n, 100u);
    EXPECT_TRUE(f->SetPos(-1));
    f->Close();
    EXPECT_EQ(file->GetConnection(), nullptr);
    EXPECT_EQ(c->GetUseCount(), 0);
    EXPECT_TRUE(bnfsPool_Holds(c)); // idle in the pool for the next operation
}

// The library found is named on the same server; a port that was looked up stays out of the path so
// that the name service is asked again.
TEST_F(Served, LibrarySearchNamesTheSameServer) {
    unibnfslocation& l = Location();
    btkString found;
    ASSERT_TRUE(l.LibSearch(Rest("/a").c_str(), "x", "y", found));
    EXPECT_EQ(found, btkString(("bnfs:" + Rest("/lib/x")).c_str()));

    PeerProcess names(
        Peer("nms_fake_server.py", {"--record", "__PORT_NUMBER__=" + std::to_string(server_.Port())}));
    ASSERT_GT(names.Port(), 0);
    vbtest::EnvGuard port("QMVNMSPORT", std::to_string(names.Port()).c_str());
    ASSERT_TRUE(l.LibSearch("//127.0.0.1/a", "x", "y", found));
    EXPECT_EQ(found, "bnfs://127.0.0.1/lib/x");
    EXPECT_TRUE(l.IsDir("//127.0.0.1/lib/x"));
}

// --- the root listing, inside namespaces the test makes -------------------------------------------

std::vector<std::string> RootNames() {
    Location();
    std::vector<std::string> out;
    uniDirPtr d(unidir::OpenNew("bnfs://", nullptr, 0));
    if (!d) return {"(no listing)"};
    btkString name;
    bool isDir = false;
    while (d->ReadNext(name, isDir, false) && !name.IsEmpty())
        out.push_back(name.Text());
    return out;
}

std::vector<std::string> Destinations(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream lines(vbtest::ReadFile(log));
    for (std::string dest, hex; lines >> dest >> hex;)
        out.push_back(dest);
    return out;
}

// A server that lists servers ('L') answers the broadcast: the root shows its list, and the next
// root listing asks the same server again without any discovery.
TEST(UniBnfsRoot, DISABLED_ListingFromAServerThatListsServers) {
    vbtest::EnvGuard port("QMVNMSPORT", nullptr);
    vbtest::TempDir dir;
    nettest::TestNetwork net(dir);
    ASSERT_EQ(net.Make(), "");
    PeerProcess bnfs(net.InServer(Peer(
        "bnfs_fake_server.py", {"--address", "0.0.0.0", "--name", "srvname", "--list", "gamma,alpha,beta"})));
    ASSERT_GT(bnfs.Port(), 0);
    PeerProcess names(
        net.InServer(Peer("nms_fake_server.py", {"--address", "0.0.0.0", "--port", "1239", "--record",
                                                 "__PORT_NUMBER__=" + std::to_string(bnfs.Port())})));
    PeerProcess responder(net.InServer(Peer("nms_responder.py", {"--log", dir.file("udp.log")})));
    ASSERT_GT(names.Port(), 0);
    ASSERT_GT(responder.Port(), 0);

    EXPECT_EQ(RootNames(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(Destinations(dir.file("udp.log")), (std::vector<std::string>{"255.255.255.255"}));
    EXPECT_EQ(RootNames(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(Destinations(dir.file("udp.log")).size(), 1u); // asked "srvname" directly
}

#ifdef VB_BNFSD_PATH
// With servers of this system, which list no servers, the root falls through broadcast and
// multicast to the hosts of the DNS domain that answer; those hosts are then reachable by name.
TEST(UniBnfsRoot, DISABLED_ListingFallsThroughToTheDomain) {
    vbtest::EnvGuard port("QMVNMSPORT", nullptr);
    vbtest::TempDir dir;
    nettest::TestNetwork net(dir);
    ASSERT_EQ(net.Make(), "");
    auto named = net.StartNamed();
    ASSERT_TRUE(named) << vbtest::ReadFile(dir.file("named.log"));
    ASSERT_EQ(::mkdir(dir.file("served").c_str(), 0755), 0);
    PeerProcess bnfsd(net.InServer({VB_BNFSD_PATH, "--root", dir.file("served"), "--address", "", "--allow",
                                    "198.18.0.0/24", "--idle-budget", "1"}));
    ASSERT_GT(bnfsd.Port(), 0) << bnfsd.FirstLine();
    PeerProcess names(
        net.InServer(Peer("nms_fake_server.py", {"--address", "0.0.0.0", "--port", "1239", "--record",
                                                 "__PORT_NUMBER__=" + std::to_string(bnfsd.Port())})));
    PeerProcess responder(net.InServer(Peer("nms_responder.py", {"--log", dir.file("udp.log")})));
    ASSERT_GT(names.Port(), 0);
    ASSERT_GT(responder.Port(), 0);

    EXPECT_EQ(RootNames(), (std::vector<std::string>{nettest::kServerAddress}));
    EXPECT_EQ(Destinations(dir.file("udp.log")),
              (std::vector<std::string>{"255.255.255.255", "224.0.0.1", nettest::kServerAddress}));
    // A listed host is a path of its own; the name service gives its port.
    EXPECT_TRUE(uni_dir_create("bnfs://198.18.0.2/made"));
    EXPECT_TRUE(uni_is_dir("bnfs://198.18.0.2/made"));
    BNFSConnection::CacheEnable(false);
    BNFSConnection::CacheEnable(true);
    EXPECT_EQ(bnfsd.Kill(SIGTERM), 0);
}
#endif

TEST(UniBnfsRoot, ListingsInNamespacesOfTheirOwn) {
    std::vector<const char*> tests = {"UniBnfsRoot.DISABLED_ListingFromAServerThatListsServers"};
#ifdef VB_BNFSD_PATH
    tests.push_back("UniBnfsRoot.DISABLED_ListingFallsThroughToTheDomain");
#endif
    for (const char* test : tests) {
        nettest::NamespaceRun run = nettest::RunInNamespaces(test);
        if (run.skipped) GTEST_SKIP() << "no network namespace can be made here";
        EXPECT_EQ(run.result.exitCode, 0) << test << run.result.out << run.result.err;
        EXPECT_NE(run.result.out.find("[  PASSED  ] 1 test"), std::string::npos) << test << run.result.out;
    }
}

} // namespace
