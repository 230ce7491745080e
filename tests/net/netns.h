// A test network of two network namespaces that the tests make themselves, for what must never run
// in the machine's own namespace: broadcast and multicast discovery, the DNS domain's listing and
// the root listing of "bnfs". Nothing sent there can leave the machine.
//
// A test that needs it runs one of its executable's disabled tests in a child process under
// `unshare --net --mount --uts` (`RunInNamespaces`). That child is the client side, "cli": its
// loopback is up, a veth pair joins it to the server side, "srv", a namespace held by a process of
// its own, and the addresses exist only inside the two namespaces (198.18.0.1 and 198.18.0.2). The
// client's host name is "clihost", and /etc/hosts and /etc/resolv.conf are the test's own (bind
// mounted in the child's mount namespace): the name "srvname" is 198.18.0.2, the DNS domain is
// "zone.test" with its server at 198.18.0.2.
#pragma once

#include "net/peer_process.h"
#include "support/support.h"

#include "platform/socket.h"
#include "vbase/net/btkSocket.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nettest {

constexpr char kClientAddress[] = "198.18.0.1";
constexpr char kServerAddress[] = "198.18.0.2";

/// What a run of a disabled test in new namespaces gave: skipped when no namespace could be made.
struct NamespaceRun {
    bool skipped = false;
    vbtest::ChildResult result;
};

/// Runs the disabled test (Suite.DISABLED_Name) of this executable in a child process inside new
/// network, mount and UTS namespaces, with a hard time limit.
inline NamespaceRun RunInNamespaces(const std::string& test, int seconds = 150) {
    NamespaceRun run;
    if (::access("/usr/bin/unshare", X_OK) != 0 || ::access("/usr/bin/nsenter", X_OK) != 0 ||
        std::system("/usr/bin/unshare --net --mount --uts true 2>/dev/null") != 0) {
        run.skipped = true;
        return run;
    }
    run.result = vbtest::RunChild({"/usr/bin/timeout", std::to_string(seconds), "/usr/bin/unshare", "--net",
                                   "--mount", "--uts", "--propagation", "private", vbtest::SelfPath(),
                                   "--gtest_also_run_disabled_tests", "--gtest_filter=" + test});
    run.skipped = run.result.out.find("[  SKIPPED ]") != std::string::npos;
    return run;
}

/// The network, made inside the child. The server side's namespace lives while the object does.
class TestNetwork {
public:
    explicit TestNetwork(const vbtest::TempDir& dir) : dir_(dir) {}
    ~TestNetwork() {
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            ::waitpid(holder_, nullptr, 0);
        }
    }
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    /// Builds it; an empty text, or what failed.
    std::string Make() {
        holder_ = ::fork();
        if (holder_ == 0) {
            // It holds nothing of the test's: no output, and it ends with the test.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = ::open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd)
                ::dup2(null, fd);
            if (::unshare(CLONE_NEWNET) != 0) ::_exit(1);
            for (;;)
                ::pause();
        }
        if (holder_ < 0) return "fork";
        const std::string srv = "/usr/bin/nsenter --net=/proc/" + std::to_string(holder_) + "/ns/net -- ";
        // The holder may still be unsharing: wait until its namespace differs from ours.
        for (int i = 0; i < 200 && SameNamespace(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string steps[] = {
            "ip link set lo up",
            "ip link add v0 type veth peer name v1 netns " + std::to_string(holder_),
            "ip addr add " + std::string(kClientAddress) + "/24 dev v0",
            "ip link set v0 up",
            // Broadcast and multicast are sent only where a route leads.
            "ip route add default via " + std::string(kServerAddress),
            srv + "ip link set lo up",
            srv + "ip addr add " + std::string(kServerAddress) + "/24 dev v1",
            srv + "ip link set v1 up",
        };
        for (const std::string& s : steps)
            if (std::system((s + " 2>&1").c_str()) != 0) return s;
        if (::sethostname("clihost", 7) != 0) return "sethostname";
        std::ofstream(dir_.file("hosts")) << "127.0.0.1 localhost\n"
                                          << kClientAddress << " clihost\n"
                                          << kServerAddress << " srvname\n";
        std::ofstream(dir_.file("resolv.conf")) << "nameserver " << kServerAddress << "\ndomain zone.test\n";
        for (const char* f : {"hosts", "resolv.conf"})
            if (::mount(dir_.file(f).c_str(), (std::string("/etc/") + f).c_str(), nullptr, MS_BIND,
                        nullptr) != 0)
                return std::string("bind mount of ") + f;
        vbp::DeclareOwnNetworkNamespace();
        return "";
    }

    /// A command line run in the server side's namespace.
    std::vector<std::string> InServer(std::vector<std::string> argv) const {
        argv.insert(argv.begin(),
                    {"/usr/bin/nsenter", "--net=/proc/" + std::to_string(holder_) + "/ns/net", "--"});
        return argv;
    }

    /// named in the server side, for the zone "zone.test" listing the server side's address; null
    /// when it does not come up.
    std::unique_ptr<PeerProcess> StartNamed() const {
        std::ofstream(dir_.file("zone.test"))
            << "$TTL 300\n@ IN SOA ns1.zone.test. admin.zone.test. 1 3600 600 86400 300\n"
            << "@ IN NS ns1\nns1 IN A " << kServerAddress << "\n";
        std::ofstream(dir_.file("named.conf"))
            << "options {\n  directory \"" << dir_.path() << "\";\n  listen-on port 53 { " << kServerAddress
            << "; };\n  listen-on-v6 { none; };\n  recursion no;\n  pid-file none;\n  session-keyfile none;\n"
            << "  dnssec-validation no;\n  allow-transfer { any; };\n};\ncontrols { };\n"
            << "zone \"zone.test\" { type primary; file \"" << dir_.file("zone.test") << "\"; };\n";
        // named prints no port line: its first line of output is enough to go on, then the port is
        // asked until it answers.
        auto named = std::make_unique<PeerProcess>(
            InServer({"/usr/bin/timeout", "140", "/bin/sh", "-c",
                      "echo PORT 53; exec /usr/sbin/named -g -u root -c " + dir_.file("named.conf") + " >" +
                          dir_.file("named.log") + " 2>&1"}));
        for (int i = 0; i < 100; ++i) {
            btkStreamSocket probe;
            if (probe.Open(kServerAddress, 53, btkTimeVal(1, 0))) return named;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }

private:
    bool SameNamespace() const {
        char mine[64] = {}, theirs[64] = {};
        ssize_t a = ::readlink("/proc/self/ns/net", mine, sizeof mine - 1);
        ssize_t b =
            ::readlink(("/proc/" + std::to_string(holder_) + "/ns/net").c_str(), theirs, sizeof theirs - 1);
        return a <= 0 || b <= 0 || std::string(mine) == std::string(theirs);
    }

    const vbtest::TempDir& dir_;
    pid_t holder_ = -1;
};

} // namespace nettest
