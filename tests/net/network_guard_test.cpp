// The guard of test builds: a destination outside 127.0.0.0/8 is refused and reported unless the
// process declared a network namespace of its own. Run in a child that has unshared its network
// namespace, so that nothing could leave the machine even if the guard failed.
#include "vbase/net/btkSocket.h"

#include "platform/error.h"
#include "platform/socket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum ChildCode {
    kOk = 0,
    kNoNamespace = 77,
    kConnectPassed = 1,
    kSendPassed = 2,
    kNoReport = 3,
    kStillRefused = 4
};

// Runs in the child, after the unshare.
int Probe() {
    int err[2];
    if (::pipe2(err, O_NONBLOCK) != 0) return kNoReport;
    int saved = ::dup(2);
    ::dup2(err[1], 2);

    btkStreamSocket tcp;
    bool connected = tcp.Open("192.0.2.1", 9, btkTimeVal(1, 0));
    uint32_t tcpError = vbp::LastError();
    btkDatagramSocket udp;
    btkSocketAddress to;
    btkMakeSocketAddress(&to, "192.0.2.1", 9);
    bool sent = udp.OpenBroadcast() && udp.SendTo(to, "x", 1);
    uint32_t udpError = vbp::LastError();
    // Discovery's broadcast and multicast targets are outside loopback too.
    for (const char* wide : {"255.255.255.255", "224.0.0.1"}) {
        btkSocketAddress all;
        btkMakeSocketAddress(&all, wide, 1239);
        if (udp.SendTo(all, "x", 1) || vbp::LastError() != 10013) sent = true;
    }

    ::dup2(saved, 2);
    char buf[1024] = {};
    ssize_t n = ::read(err[0], buf, sizeof buf - 1);
    std::string report = n > 0 ? std::string(buf, size_t(n)) : std::string();
    if (connected || tcpError != 10013) return kConnectPassed;
    if (sent || udpError != 10013) return kSendPassed;
    if (report.find("network guard: refused destination 192.0.2.1") == std::string::npos) return kNoReport;

    // Declared: the namespace has no route, so the connect fails on its own, not by the guard.
    vbp::DeclareOwnNetworkNamespace();
    btkStreamSocket again;
    if (again.Open("192.0.2.1", 9, btkTimeVal(1, 0)) || vbp::LastError() == 10013) return kStillRefused;
    return kOk;
}

TEST(NetworkGuard, RefusesDestinationsOffLoopback) {
    if (!vbp::NetworkGuardActive()) GTEST_SKIP() << "built without the network guard";
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(::unshare(CLONE_NEWNET) == 0 ? Probe() : kNoNamespace);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace) GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), kOk);
}

} // namespace
