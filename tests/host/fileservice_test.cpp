// The network file service end to end, with threading on: the uniform file layer's functions on
// bnfs://127.0.0.1:PORT/... against the host's file service in this process and as the separate
// bnfsd program, giving the same answers as the same functions on the served tree directly; an
// independent raw-protocol client in Python driving every request; a server killed mid-session and
// a proxy that cuts or stalls a reply; the allow-list, the served root and request 'P'.
#include "vbase/host/fileservice.h"
#include "vbase/host/rootlocation.h"
#include "vbase/host/threading.h"
#include "vbase/net/BNFSConnection.h"
#include "vbase/net/bnfsServer.h"
#include "vbase/net/unibnfs.h"
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/uniHandle.h"
#include "unifiles/uniHandle_internal.h"
#include "vbase/unifiles/unifile.h"

#include "net/loopback.h"
#include "net/peer_process.h"
#include "net/zone_guard.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using nettest::Peer;
using nettest::PeerProcess;

std::string Pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 131 + seed * 7 + (i >> 9)) & 0xff);
    return s;
}

// A file service on a thread of its own, stopped and joined at the end.
class Served {
public:
    explicit Served(const std::string& root, vbFileServiceSettings settings = {}) {
        settings.root = root;
        settings.idleBudget = 1;
        service_ = std::make_unique<vbFileService>(settings);
        ok_ = service_->Listen();
        if (ok_) thread_ = std::thread([this] { service_->Run(); });
    }
    ~Served() {
        // Idle pooled connections hold sessions: they go first, so that the sessions end at once.
        BNFSConnection::CacheEnable(false);
        BNFSConnection::CacheEnable(true);
        service_->RequestStop();
        if (thread_.joinable()) thread_.join();
    }
    bool Ok() const { return ok_; }
    int Port() const { return service_->Port(); }
    std::string Url(const std::string& path) const {
        return "bnfs://127.0.0.1:" + std::to_string(Port()) + path;
    }
    vbFileService& Service() { return *service_; }

private:
    std::unique_ptr<vbFileService> service_;
    std::thread thread_;
    bool ok_ = false;
};

// One tree served over the network and registered as the location "served" as well.
class FileService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(vbase40_enable_threading(), 1);
        uni_register_bnfs_location();
        root_ = new vbtest::TempDir;
        direct_ = new vbRootLocation("served", root_->path().c_str());
        unilocation::Register(direct_);
        served_ = new Served(root_->path());
    }
    static void TearDownTestSuite() {
        delete served_;
        served_ = nullptr;
        // The location stays registered (the registry never forgets one) but serves nothing more.
        delete root_;
        root_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(served_->Ok()) << served_->Service().Error(); }
    void TearDown() override { BNFSConnection::SetReplyTimeout(btkTimeVal(btkTimeVal::kInfinite, 0)); }

    // A fresh directory of the tree for this test, as its rest.
    static std::string Fresh(const std::string& name) {
        EXPECT_EQ(::mkdir(root_->file(name).c_str(), 0755), 0) << name;
        return "/" + name;
    }

    static vbtest::TempDir* root_;
    static vbRootLocation* direct_;
    static Served* served_;
};

vbtest::TempDir* FileService::root_ = nullptr;
vbRootLocation* FileService::direct_ = nullptr;
Served* FileService::served_ = nullptr;

// The answers of the uniform file functions for one script of operations below base.
std::vector<std::string> Script(const std::string& base) {
    std::vector<std::string> out;
    auto note = [&](const std::string& what, long v) { out.push_back(what + "=" + std::to_string(v)); };
    auto listing = [&](const std::string& dir) {
        std::string names;
        uniDirHandle* d = uni_dir_open(0, dir.c_str(), nullptr, nullptr, 0);
        char name[kUniTextRoom];
        int isDir = 0;
        while (d && uni_dir_read_next(d, name, &isDir, 0))
            names += std::string(name) + (isDir ? "/ " : " ");
        uni_dir_close(0, d);
        out.push_back("list " + names + (d ? "" : "(none)"));
    };
    const std::string d = base + "/d", f = d + "/f";
    note("mkdir", uni_dir_create(d.c_str()));
    note("mkdir sub", uni_dir_create((d + "/s").c_str()));
    note("isdir", uni_is_dir(d.c_str()));
    note("isdir file", uni_is_dir(f.c_str()));
    note("isdir missing", uni_is_dir((base + "/none").c_str()));

    std::string data = Pattern(10000);
    uniHandle* h = uni_open(f.c_str(), 1, 0);
    note("open write", h != nullptr);
    note("write", uni_write(h, data.data(), int(data.size()), 0));
    long pos = -5;
    note("tell", uni_tell(h, &pos));
    note("pos", pos);
    note("seek", uni_seek(h, 100));
    note("write at 100", uni_write(h, "abc", 3, 0));
    note("unwind", uni_unwind(h));
    uni_tell(h, &pos);
    note("end", pos);
    uni_close(h);
    data.replace(100, 3, "abc");

    int size = -1;
    note("size", uni_file_get_size(f.c_str(), &size));
    note("size value", size);
    h = uni_open(f.c_str(), 0, 0);
    note("open read", h != nullptr);
    std::vector<char> buf(6000);
    int n = -1;
    note("read", uni_read(h, buf.data(), 5000, &n));
    note("count", n);
    note("bytes", std::memcmp(buf.data(), data.data(), 5000) == 0);
    note("seek near end", uni_seek(h, 9990));
    uni_read(h, buf.data(), 100, &n);
    note("count at end", n);
    note("tail", std::memcmp(buf.data(), data.data() + 9990, 10) == 0);
    note("read past end", uni_read(h, buf.data(), 100, &n));
    note("count past end", n);
    note("rewind", uni_rewind(h));
    uni_read(h, buf.data(), 3, &n);
    note("first bytes", std::memcmp(buf.data(), data.data(), 3) == 0);
    uni_close(h);
    note("open missing", uni_open((base + "/none").c_str(), 0, 0) != nullptr);

    note("exists", uni_access(f.c_str(), 0));
    note("exists missing", uni_access((base + "/none").c_str(), 0));
    listing(d);
    note("rename", uni_dir_rename((d + "/s").c_str(), "s2"));
    listing(d);
    int version = 0;
    note("version", uni_get_file_version(f.c_str(), 0, &version, nullptr));
    note("version value", version);
    note("delete", uni_del_file(f.c_str()));
    note("delete again", uni_del_file(f.c_str()));
    note("rmdir nonempty", uni_dir_remove(d.c_str()));
    note("rmdir", uni_dir_remove((d + "/s2").c_str()));
    note("rmdir parent", uni_dir_remove(d.c_str()));
    note("isdir removed", uni_is_dir(d.c_str()));
    return out;
}

TEST_F(FileService, SameAnswersAsTheServedTree) {
    const std::string a = Fresh("same-a"), b = Fresh("same-b");
    const std::vector<std::string> network = Script(served_->Url(a));
    const std::vector<std::string> local = Script("served:" + b);
    EXPECT_EQ(network, local);
    // What the script must have seen, so that two broken runs cannot agree.
    EXPECT_NE(std::find(local.begin(), local.end(), "size value=10000"), local.end());
    EXPECT_NE(std::find(local.begin(), local.end(), "list f s/ "), local.end());
}

TEST_F(FileService, TimesAndSizesOfOneFileAgree) {
    nettest::ZoneGuard zone("Europe/Berlin");
    const std::string dir = Fresh("times");
    const std::string path = root_->path() + dir + "/f";
    {
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "12345", 5), 5);
        ::close(fd);
    }
    for (time_t when : {time_t(1625133600), time_t(1610000000)}) { // 2021-07-01 10:00 UTC, January 2021
        const timespec times[2] = {{when - 60, 0}, {when, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        int n[3] = {}, l[3] = {};
        ASSERT_TRUE(uni_file_get_times(served_->Url(dir + "/f").c_str(), &n[0], &n[1], &n[2]));
        ASSERT_TRUE(uni_file_get_times(("served:" + dir + "/f").c_str(), &l[0], &l[1], &l[2]));
        EXPECT_EQ(std::vector<int>(n, n + 3), std::vector<int>(l, l + 3));
        EXPECT_EQ(l[1], int(when - 60));
        EXPECT_EQ(l[2], int(when));
    }
    int size = 0;
    EXPECT_TRUE(uni_file_get_size(served_->Url(dir + "/f").c_str(), &size));
    EXPECT_EQ(size, 5);
}

// Escapes through the network: the same refusals as the location gives to its own callers.
TEST_F(FileService, PathsNeverLeaveTheServedRoot) {
    const std::string dir = Fresh("escape");
    for (const char* rest : {"/../outside", "/..\\outside", "\\..\\..\\outside", "/escape/../../outside",
                             "//../outside", "/C:/../../outside"}) {
        uniHandle* h = uni_open(served_->Url(rest).c_str(), 1, 0);
        EXPECT_EQ(h, nullptr) << rest;
        uni_close(h);
        EXPECT_FALSE(uni_dir_create(served_->Url(rest).c_str())) << rest;
    }
    // Absolute forms name entries below the root.
    uniHandle* h = uni_open(served_->Url("//escape/abs").c_str(), 1, 0);
    ASSERT_NE(h, nullptr);
    uni_close(h);
    struct stat st {};
    EXPECT_EQ(::stat((root_->path() + dir + "/abs").c_str(), &st), 0);
    EXPECT_NE(::stat((root_->path() + "/../outside").c_str(), &st), 0);
}

TEST_F(FileService, PasswordIsNeverPrinted) {
    const std::string dir = Fresh("secret");
    const std::string url = "bnfs://user:s3cr3t@127.0.0.1:" + std::to_string(served_->Port()) + dir + "/f";
    vbtest::EnvGuard stats("UNI_STATISTICS", "FULL");
    uniHandle_ResetSettings();
    testing::internal::CaptureStdout();
    uniHandle* h = uni_open(url.c_str(), 1, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(uni_write(h, "x", 1, 0));
    uni_close(h);
    const std::string printed = testing::internal::GetCapturedStdout();
    uniHandle_ResetSettings();
    EXPECT_NE(printed.find("user:***@127.0.0.1"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("s3cr3t"), std::string::npos) << printed;

    std::unique_ptr<unifile> f(unifile::OpenNew(url.c_str(), 1));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(f->GetFileName()).find("s3cr3t"), std::string::npos);
    f->Close();
}

TEST_F(FileService, RawProtocolClientDrivesEveryRequest) {
    vbtest::TempDir tree;
    const std::string root = tree.file("root");
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    Served s(root);
    ASSERT_TRUE(s.Ok());
    std::vector<std::string> argv = Peer("bnfs_client.py", {"127.0.0.1", std::to_string(s.Port())});
    argv.insert(argv.begin(), {"/usr/bin/timeout", "120"}); // a bounded run whatever the server does
    vbtest::ChildResult r = vbtest::RunChild(argv);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(" failed 0\n"), std::string::npos) << r.out;
    // What the client wrote is on disk; nothing appeared beside the served root.
    EXPECT_EQ(vbtest::ReadFile(root + "/d1/f").size(), 10000u);
    struct stat st {};
    for (const char* name : {"escape", "out"})
        EXPECT_NE(::stat(tree.file(name).c_str(), &st), 0) << name;
}

TEST_F(FileService, PeerOffTheAllowListIsClosedUnread) {
    vbtest::TempDir tree;
    vbFileServiceSettings settings;
    settings.serve.allow = {"127.0.0.2"};
    Served s(tree.path(), settings);
    ASSERT_TRUE(s.Ok());
    int refused = nettest::ConnectRaw(s.Port()); // from 127.0.0.1
    ASSERT_GE(refused, 0);
    nettest::SendAll(refused, "R?");
    EXPECT_TRUE(nettest::SeesEnd(refused));
    ::close(refused);
    int allowed = nettest::ConnectRaw(s.Port(), "127.0.0.2");
    ASSERT_GE(allowed, 0);
    nettest::SendAll(allowed, "R?");
    EXPECT_EQ(nettest::ReadSome(allowed, 1), "Y");
    ::close(allowed);
    EXPECT_EQ(s.Service().Loop().RefusedPeers(), 1u);
    EXPECT_FALSE(uni_is_dir(s.Url("/").c_str()));
}

// 'P' starts only a program the settings name, with the peer's words as its arguments: no shell
// sees them.
TEST_F(FileService, ProcessRequestStartsOnlyANamedProgramWithoutAShell) {
    vbtest::TempDir tree;
    vbFileServiceSettings settings;
    settings.programs = {"/usr/bin/touch"};
    Served s(tree.path(), settings);
    ASSERT_TRUE(s.Ok());
    auto text = [](const std::string& t) {
        const uint32_t n = uint32_t(t.size());
        return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + t;
    };
    const std::string made = tree.file("made;echo"), other = tree.file("second");
    int c = nettest::ConnectRaw(s.Port());
    ASSERT_GE(c, 0);
    nettest::SendAll(c, "RP" + text("touch") + text(made + "  " + other) + text("") + std::string(4, '\0'));
    EXPECT_EQ(nettest::ReadSome(c, 1), "Y");
    nettest::SendAll(c, "P" + text("sh") + text("-c true") + text("") + std::string(4, '\0'));
    EXPECT_EQ(nettest::ReadSome(c, 5), std::string("N\0\0\0\x0b", 5));
    ::close(c);
    struct stat st {};
    bool both = false;
    for (int i = 0; i < 500 && !both; ++i) {
        both = ::stat(made.c_str(), &st) == 0 && ::stat(other.c_str(), &st) == 0;
        if (!both) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(both);
}

// A proxy that breaks the first connection in the middle of a reply: the operation fails with its
// code, and the next one works on a new connection.
TEST_F(FileService, ReplyCutOrStalledFailsAndTheNextOperationWorks) {
    const std::string dir = Fresh("proxy");
    const std::string data = Pattern(20000, 3);
    {
        uniHandle* h = uni_open(("served:" + dir + "/f").c_str(), 1, 0);
        ASSERT_NE(h, nullptr);
        uni_write(h, data.data(), int(data.size()), 0);
        uni_close(h);
    }
    const struct {
        const char* mode;
        bnfsError code;
    } cases[] = {{"cut", kBnfsConnectionLost}, {"stall", kBnfsTimedOut}};
    for (const auto& c : cases) {
        PeerProcess proxy(Peer("tcp_proxy.py", {"--target", std::to_string(served_->Port()), "--mode", c.mode,
                                                "--after", "6000"}));
        ASSERT_GT(proxy.Port(), 0);
        BNFSConnection::SetReplyTimeout(btkTimeVal(1, 0));
        std::vector<char> buf(data.size());
        for (int attempt = 0; attempt < 2; ++attempt) {
            bnfsError e = 0;
            BNFSConnection* conn = BNFSConnection::Open(e, "127.0.0.1", proxy.Port());
            ASSERT_NE(conn, nullptr) << c.mode;
            int handle = -1, got = 0;
            ASSERT_TRUE(conn->OpenFile(handle, (dir + "/f").c_str(), true, 1, e)) << c.mode;
            const bool read = conn->ReadFile(handle, 0, 0, buf.data(), int(buf.size()), got, e);
            if (attempt == 0) {
                EXPECT_FALSE(read) << c.mode;
                EXPECT_EQ(e, c.code) << c.mode;
            } else {
                EXPECT_TRUE(read) << c.mode;
                EXPECT_EQ(std::string(buf.data(), size_t(got)), data) << c.mode;
                conn->CloseFile(handle, e);
            }
            BNFSConnection::Close(conn);
        }
        BNFSConnection::CacheEnable(false);
        BNFSConnection::CacheEnable(true);
    }
}

// Clients on several threads at once, each copying its own files through the server.
TEST_F(FileService, ConcurrentClientsKeepTheirBytes) {
    const std::string dir = Fresh("concurrent");
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                const std::string data =
                    Pattern(9000 + size_t(t) * 100 + size_t(round), unsigned(t * 100 + round));
                const std::string url = served_->Url(dir + "/c" + std::to_string(t));
                uniHandle* h = uni_open(url.c_str(), 1, 0);
                if (!h || !uni_write(h, data.data(), int(data.size()), 0)) ++wrong;
                uni_close(h);
                std::string back(data.size() + 10, '\0');
                int n = 0;
                h = uni_open(url.c_str(), 0, 0);
                if (!h || !uni_read(h, back.data(), int(back.size()), &n) ||
                    back.substr(0, size_t(n)) != data)
                    ++wrong;
                uni_close(h);
            }
        });
    }
    for (std::thread& c : clients)
        c.join();
    EXPECT_EQ(wrong.load(), 0);
}

#ifdef VB_BNFSD_PATH
// The server as its own program: killed in the middle of a session, the client's operation fails
// and its next one, once a server listens again, works on a new connection.
TEST_F(FileService, SeparateServerKilledMidSession) {
    vbtest::TempDir tree;
    auto start = [&](int port) {
        return std::make_unique<PeerProcess>(std::vector<std::string>{
            VB_BNFSD_PATH, "--root", tree.path(), "--port", std::to_string(port), "--idle-budget", "1"});
    };
    std::unique_ptr<PeerProcess> server = start(0);
    const int port = server->Port();
    ASSERT_GT(port, 0) << server->FirstLine();
    const std::string url = "bnfs://127.0.0.1:" + std::to_string(port) + "/f";
    const std::string data = Pattern(3000, 9);

    // The same answers as the tree in this process gives.
    const std::string sub = "/sep";
    ASSERT_EQ(::mkdir((tree.path() + sub).c_str(), 0755), 0);
    const std::string b = Fresh("separate-local");
    EXPECT_EQ(Script("bnfs://127.0.0.1:" + std::to_string(port) + sub), Script("served:" + b));

    uniHandle* h = uni_open(url.c_str(), 1, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(uni_write(h, data.data(), int(data.size()), 0));
    bnfsError e = 0;
    BNFSConnection* c = BNFSConnection::Open(e, "127.0.0.1", port); // the file's connection
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetUseCount(), 2);

    server->Kill(SIGKILL);
    EXPECT_FALSE(c->IsDir("/", e));
    EXPECT_EQ(e, kBnfsConnectionLost);
    BNFSConnection::Close(c);
    EXPECT_FALSE(uni_write(h, "x", 1, 0));
    uni_close(h);

    server = start(port);
    ASSERT_EQ(server->Port(), port) << server->FirstLine();
    int size = 0;
    EXPECT_TRUE(uni_file_get_size(url.c_str(), &size));
    EXPECT_EQ(size, 3000);
    BNFSConnection::CacheEnable(false);
    BNFSConnection::CacheEnable(true);
    EXPECT_EQ(server->Kill(SIGTERM), 0); // a clean stop
}
#endif

} // namespace
