// The operating-system wrappers and host queries.
#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkString.h"

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Failures of real calls, each recorded by the platform layer and read back as a toolkit code.
TEST(ErrorFromWin32, RealFailuresArriveTranslated) {
    vbtest::TempDir dir;
    std::ofstream(dir.file("file")) << "x";
    // Opening this Linux device succeeds but each write to it fails for lack of space, which gives
    // a full disk without filling one.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(directory, 0);
    btkStatRecord rec;
    char byte;
    unsigned long tiny = 1;
    struct Case {
        const char* what;
        std::function<bool()> fails;
        int32_t code;
    };
    // Each call returns true when it failed. A path through a regular file and a read of a
    // directory share one code, and 300 letters exceed the usual 255-byte limit for one name. The
    // last two cases have no code of their own and get 0x4000A, the answer for an unknown error.
    const Case cases[] = {
        {"a file taken for a directory", [&] { return !btkStat(&rec, (dir.file("file") + "/x").c_str()); },
         0x40005},
        {"a directory read as a file", [&] { return btkReadHandle(directory, &byte, 1) < 0; }, 0x40005},
        {"a name too long", [&] { return !btkStat(&rec, dir.file(std::string(300, 'n')).c_str()); }, 0x40004},
        {"a full device", [&] { return btkWriteHandle(full, "x", 1) < 0; }, 0x40002},
        {"a file that exists", [&] { return !vbp::CreateExclusive(dir.file("file").c_str()); }, 0x40006},
        {"a closed handle", [&] { return btkReadHandle(-1, &byte, 1) < 0; }, 0x4000A},
        {"a buffer too small", [&] { return get_computer_name(&byte, &tiny) == 0; }, 0x4000A},
    };
    for (const Case& c : cases) {
        // Cleared before each call, so a code left by the case before cannot pass for this one's.
        vbp::SetLastError(0);
        ASSERT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(btkErrorFromWin32(), c.code) << c.what;
    }
    vbp::SetLastError(0);
    EXPECT_EQ(btkErrorFromWin32(), 0x4000A) << "no error is an unknown one";
    ::close(full);
    ::close(directory);
}

TEST(ErrorFromWin32, SystemErrorsArriveTranslated) {
    btkStatRecord rec;
    EXPECT_FALSE(btkStat(&rec, "/nonexistent-dir-of-the-test/x"));
    EXPECT_EQ(btkErrorFromWin32(), 0x40005);
    vbtest::TempDir dir;
    EXPECT_TRUE(btkStat(&rec, dir.path().c_str()));
    // The mask keeps the file type bits of the mode, and 0x4000 among them marks a directory.
    EXPECT_EQ(rec.mode & 0xF000u, 0x4000u);
}

// A test that closes an end itself sets it to -1, so the destructor does not close a number that
// may meanwhile belong to another descriptor.
struct SocketPair {
    int a = -1, b = -1;
    SocketPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        a = fds[0];
        b = fds[1];
    }
    ~SocketPair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
};

TEST(Sockets, WaitsSendAndReceive) {
    SocketPair p;
    // A fresh pair has nothing to read but room to send, so the end is writable and not readable.
    EXPECT_FALSE(btkSocketWaitReadable(p.a, btkTimeVal(0, 0)));
    EXPECT_FALSE(btkSocketIsReadable(p.a));
    EXPECT_TRUE(btkSocketIsWritable(p.a));
    std::thread writer([&] {
        // The delay makes it likely that the wait below has begun before the data comes; the test
        // holds in either order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        int n = 0;
        EXPECT_TRUE(btkSocketSend(p.b, "hello", 5, &n, 0));
        EXPECT_EQ(n, 5);
    });
    EXPECT_TRUE(btkSocketWaitReadable(p.a, btkTimeVal(btkTimeVal::kInfinite, 0)));
    writer.join();
    char buf[8];
    int n = 0;
    EXPECT_TRUE(btkSocketRecv(p.a, buf, sizeof buf, &n, 0));
    // Received bytes carry no terminator, so the string is built from the count.
    EXPECT_EQ(std::string(buf, size_t(n)), "hello");
}

TEST(Sockets, SendToAClosedPeerFailsWithoutSignal) {
    SocketPair p;
    ::close(p.b);
    p.b = -1;
    // A failed send leaves the count as it was, so callers must go by the result and not by the
    // number.
    int n = -7;
    EXPECT_FALSE(btkSocketSend(p.a, "x", 1, &n, 0)); // would be SIGPIPE without the send flag
    EXPECT_EQ(n, -7);
}

TEST(Sockets, CreateAndAcceptOnLoopback) {
    int s = btkSocketCreate(AF_INET, SOCK_STREAM, 0, __FILE__, __LINE__);
    ASSERT_GE(s, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero from the initialisation, which lets the system pick a free one;
    // getsockname then fills in the chosen port for connect.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    ASSERT_EQ(::listen(s, 1), 0);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    // The system completes the connection into the listen queue, so this returns before accept is
    // called and one thread can play both sides.
    ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    sockaddr_in peer{};
    int peerLen = 0;
    // Goes in as the size of the address buffer and comes back as the length of the peer's
    // address.
    peerLen = sizeof peer;
    int a = btkSocketAccept(s, &peer, &peerLen, __FILE__, __LINE__);
    ASSERT_GE(a, 0);
    EXPECT_EQ(peerLen, int(sizeof peer));
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    ::close(a);
    ::close(c);
    ::close(s);
}

TEST(Pipes, ReadableAndWaitHandle) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_FALSE(btkPipeHasData(fds[0]));
    EXPECT_FALSE(btkWaitHandle(fds[0], 0.0));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(btkWriteHandle(fds[1], "ab", 2), 2);
    });
    EXPECT_TRUE(btkWaitHandle(fds[0], -0.5)); // negative: no limit
    writer.join();
    // Waiting consumes nothing: both bytes are still in the pipe for the checks and the read that
    // follow.
    EXPECT_TRUE(btkPipeHasData(fds[0]));
    EXPECT_TRUE(btkPipeReadable(fds[0], btkTimeVal(1, 0)));
    char buf[4];
    // Four bytes are asked for and two are there; the read returns those instead of waiting for a
    // full buffer.
    EXPECT_EQ(btkReadHandle(fds[0], buf, sizeof buf), 2);
    btkCloseHandle(fds[1]);
    // At the end of the pipe nothing can be read, though the handle is signalled.
    EXPECT_FALSE(btkPipeHasData(fds[0]));
    EXPECT_EQ(btkReadHandle(fds[0], buf, sizeof buf), 0);
    btkCloseHandle(fds[0]);
    // A closed handle gives -1 where the end of the pipe gave 0, so a caller can tell failure from
    // the end of the data.
    EXPECT_EQ(btkReadHandle(fds[0], buf, sizeof buf), -1);
}

TEST(Threads, FreeStrictThreadKeepsARunningHandle) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    testing::internal::CaptureStdout();
    // The read end of an empty pipe is not signalled, so it plays a thread that still runs: the
    // handle is kept and the warning printed. Closing the writer later signals it, as if the
    // thread had ended.
    FreeStrictThread(fds[0]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "FreeStrictThread: warning pid leak\n");
    EXPECT_NE(::fcntl(fds[0], F_GETFD), -1); // still open
    ::close(fds[1]);
    FreeStrictThread(fds[0]); // signalled now: closed
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
}

TEST(Threads, JoinGivesTheExitCodeOfAProcessHandle) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // _exit leaves at once, without the exit handlers and buffered output that the child copied
    // from the test process.
    if (pid == 0) ::_exit(7);
    int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    // Where the system has no process descriptors, the child is still collected before the test is
    // skipped, or it would stay behind as a zombie.
    if (pidfd < 0) {
        ::waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "no process descriptors";
    }
    uint32_t code = 0;
    btkJoinThread(pidfd, &code);
    EXPECT_EQ(code, 7u);
    ::close(pidfd);
}

TEST(Files, FileTimesAndModTime) {
    // The tick at which time_t is 0. There are 10,000,000 ticks a second, so adding 86400 times
    // that many must give 86400.
    constexpr uint64_t kEpoch = 116444736000000000ULL;
    time_t t = 0;
    EXPECT_TRUE(btkFileTimeToTime(kEpoch + 10000000ULL * 1000000000ULL, &t, 0));
    EXPECT_EQ(t, time_t(1000000000));
    vbtest::EnvGuard tz("TZ", "UTC");
    // Makes the C library take up the changed TZ. In UTC local and universal time agree, so the
    // next result does not depend on the machine's zone.
    tzset();
    EXPECT_TRUE(btkFileTimeToTime(kEpoch + 10000000ULL * 86400ULL, &t, 1));
    EXPECT_EQ(t, time_t(86400));
    vbtest::TempDir dir;
    std::ofstream(dir.file("f")) << "x";
    EXPECT_TRUE(btkFileModTime(dir.file("f").c_str(), &t));
    // The wide margin allows for a file system whose clock differs from the process's.
    EXPECT_NEAR(double(t), double(std::time(nullptr)), 600.0);
    EXPECT_FALSE(btkFileModTime(dir.file("missing").c_str(), &t));
}

TEST(Environment, MachineTypeAndAlternative) {
    btkString v;
    {
        vbtest::EnvGuard a("ORV_MACHINE_TYPE", nullptr), b("ALT_OMT", nullptr);
        // With both variables unset the machine type still has a default, while the plain look-up
        // of the same name below fails.
        EXPECT_TRUE(btkGetMachineType(v));
        EXPECT_EQ(v, "i486_nt");
        EXPECT_FALSE(btkGetEnvString("ORV_MACHINE_TYPE", v));
    }
    vbtest::EnvGuard a("ORV_MACHINE_TYPE", "x86_64_linux"), b("ALT_OMT", "alt");
    EXPECT_TRUE(btkGetEnvString("ORV_MACHINE_TYPE", v));
    // A set ALT_OMT wins over ORV_MACHINE_TYPE even when the latter is asked for by name.
    EXPECT_EQ(v, "alt");
    EXPECT_TRUE(btkGetEnvString("ALT_OMT", v));
}

TEST(Environment, PutEnv) {
    vbtest::EnvGuard g("VB_PUTENV_TEST", nullptr);
    // Only the first equals sign separates, so the value keeps its own: the name gets "a=b".
    EXPECT_EQ(orv_putenv("VB_PUTENV_TEST=a=b"), 0);
    const char* v = nullptr;
    EXPECT_TRUE(btkGetEnv("VB_PUTENV_TEST", &v));
    EXPECT_STREQ(v, "a=b");
    EXPECT_EQ(orv_putenv("VB_PUTENV_TEST="), 0); // an empty value removes it
    EXPECT_FALSE(btkGetEnv("VB_PUTENV_TEST", &v));
    EXPECT_EQ(orv_putenv("no-equals-sign"), -1);
}

TEST(Host, ComputerAndHostName) {
    char buf[256];
    unsigned long size = sizeof buf;
    ASSERT_NE(get_computer_name(buf, &size), 0);
    EXPECT_EQ(size, std::strlen(buf));
    unsigned long tiny = 1;
    EXPECT_EQ(get_computer_name(buf, &tiny), 0);
    // On success the size comes back as the length without the terminator, on a short buffer as
    // the room needed with it: a name of 4 letters gives 4 and then 5.
    EXPECT_EQ(tiny, size + 1);
    btkString host;
    if (btkGetHostName(host)) {
        EXPECT_EQ(host.Find("."), -1); // the first label only
    }
    EXPECT_EQ(os_is_win9x(), 0);
}

// A registry of keys and values held in memory.
class FakeRegistry : public vbp::RegistryProvider {
public:
    std::map<std::string, std::map<std::string, std::string>> keys;
    std::map<std::string, std::vector<std::string>> binds;

    // An entry in binds alone does not make a key exist, so a test that needs the linkage key adds
    // an empty one to keys as well.
    bool KeyExists(const std::string& key) override { return keys.count(key) > 0; }
    // A missing key and a missing value both answer false and leave the output untouched.
    bool ReadString(const std::string& key, const std::string& value, std::string& out) override {
        auto k = keys.find(key);
        if (k == keys.end()) return false;
        auto v = k->second.find(value);
        if (v == k->second.end()) return false;
        out = v->second;
        return true;
    }
    bool ReadMultiString(const std::string& key, const std::string& value,
                         std::vector<std::string>& out) override {
        if (value != "Bind" || !binds.count(key)) return false;
        out = binds[key];
        return true;
    }
};

const std::string kParams = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
const std::string kLinkage = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Linkage";
const std::string kIface = kParams + "\\Interfaces\\";

class TcpipConfigTest : public ::testing::Test {
protected:
    void SetUp() override { vbp::SetRegistryProvider(&reg); }
    // The provider is registered by pointer to a member, so it is taken out here, before the
    // fixture and its registry are destroyed.
    void TearDown() override { vbp::SetRegistryProvider(nullptr); }
    std::string Servers() {
        std::string s;
        // The bar occurs in no server address, so a list that was not split at its commas or
        // spaces would show in the joined text.
        for (uint32_t i = 0; i < servers.Count(); ++i)
            s += std::string(i ? "|" : "") + servers[i].Text();
        return s;
    }
    FakeRegistry reg;
    btkString domain;
    btkStringArray servers;
};

TEST_F(TcpipConfigTest, ParametersAnswerBoth) {
    // The dots around the domain are stripped, and the server list is split at the comma as well
    // as at the space.
    reg.keys[kParams] = {{"Domain", ".corp.example."}, {"NameServer", "10.0.0.1,10.0.0.2 10.0.0.3"}};
    EXPECT_TRUE(btkGetTcpipConfig(domain, servers));
    EXPECT_EQ(domain, "corp.example");
    EXPECT_EQ(Servers(), "10.0.0.1|10.0.0.2|10.0.0.3");
}

TEST_F(TcpipConfigTest, DhcpValuesStandInAndEmptyOrLongValuesAreAbsent) {
    // The empty domain and the 1024-character server list each give way to their Dhcp value on
    // their own.
    reg.keys[kParams] = {{"Domain", ""},
                         {"DhcpDomain", "dhcp.example"},
                         {"NameServer", std::string(1024, '1')},
                         {"DhcpNameServer", "10.1.1.1"}};
    EXPECT_TRUE(btkGetTcpipConfig(domain, servers));
    EXPECT_EQ(domain, "dhcp.example");
    EXPECT_EQ(Servers(), "10.1.1.1");
}

TEST_F(TcpipConfigTest, AdapterTakesTheSavedHalf) {
    reg.keys[kParams] = {{"Domain", "saved.example"}};
    reg.keys[kLinkage] = {};
    // The part behind "\\Device\\" names the adapter's key under Interfaces. The first adapter has
    // no values and is passed over; the second supplies the servers that were missing beside the
    // saved domain.
    reg.binds[kLinkage] = {"\\Device\\{first}", "\\Device\\{second}"};
    reg.keys[kIface + "{first}"] = {};
    reg.keys[kIface + "{second}"] = {{"NameServer", "10.2.2.2"}};
    EXPECT_TRUE(btkGetTcpipConfig(domain, servers));
    EXPECT_EQ(domain, "saved.example");
    EXPECT_EQ(Servers(), "10.2.2.2");
}

TEST_F(TcpipConfigTest, NothingCompleteKeepsWhatWasFound) {
    reg.keys[kParams] = {{"Domain", "only.example"}};
    EXPECT_FALSE(btkGetTcpipConfig(domain, servers));
    // The call failed for want of servers, yet the domain was written, so the outputs can change
    // even on false. The local domain alone needs no servers and succeeds.
    EXPECT_EQ(domain, "only.example");
    EXPECT_EQ(servers.Count(), 0u);
    EXPECT_TRUE(btkGetLocalDomain(domain));
    EXPECT_EQ(domain, "only.example");
}

TEST(ResolvConf, DomainElseSearchAndJoinedServers) {
    vbtest::TempDir dir;
    std::ofstream(dir.file("a")) << "# comment\nsearch first.example second.example\n"
                                 << "nameserver 10.0.0.1\nnameserver 10.0.0.2\n";
    std::ofstream(dir.file("b")) << "domain own.example\nsearch other.example\n";
    vbp::ResolvConfRegistry a(dir.file("a")), b(dir.file("b"));
    std::string v;
    EXPECT_TRUE(a.KeyExists(kParams));
    EXPECT_FALSE(a.KeyExists(kLinkage));
    ASSERT_TRUE(a.ReadString(kParams, "Domain", v));
    EXPECT_EQ(v, "first.example");
    ASSERT_TRUE(a.ReadString(kParams, "NameServer", v));
    // Joined with a space, one of the separators at which btkGetTcpipConfig splits a server list.
    EXPECT_EQ(v, "10.0.0.1 10.0.0.2");
    ASSERT_TRUE(b.ReadString(kParams, "Domain", v));
    EXPECT_EQ(v, "own.example");
    EXPECT_FALSE(b.ReadString(kParams, "DhcpDomain", v));
}

} // namespace
