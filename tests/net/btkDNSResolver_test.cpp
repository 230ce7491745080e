// The DNS resolver against real servers: named (bind9) and nsd, started by the tests on loopback
// addresses with a port of their own, and a resolver configuration of the test's own naming only
// those servers. The zone listing is compared with dig's zone transfer of the same zone. The names of
// the tests that need a server hold "DNSServer", so that they can be run apart (ctest -R DNSServer).
#include "vbase/net/btkDNSResolver.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Listing = std::vector<std::pair<std::string, std::string>>; // name, dotted address

std::string FindProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin";
    std::istringstream dirs(path);
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && ::access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
    return "";
}

// A port free on 127.0.0.1 and 127.0.0.2 for TCP and UDP, as far as a bind can tell, chosen below the
// range from which the system hands out ports of its own choice, so that no other socket takes it
// before the server binds it.
int FreePort() {
    static std::mt19937 rng(std::random_device{}());
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int port = 20000 + int(rng() % 12000);
        btkStreamSocket t1, t2;
        btkDatagramSocket u1, u2;
        if (t1.Create(btkSocket::kStream) && t1.Bind(port, "127.0.0.1") && t2.Create(btkSocket::kStream) &&
            t2.Bind(port, "127.0.0.2") && u1.Create(btkSocket::kDatagram) && u1.Bind(port, "127.0.0.1") &&
            u2.Create(btkSocket::kDatagram) && u2.Bind(port, "127.0.0.2"))
            return port;
    }
    return 0;
}

// A server process with a hard lifetime, ended when the object goes.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& argv, const std::string& log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::FILE* out = std::freopen(log.c_str(), "w", stdout);
            if (out) ::dup2(::fileno(stdout), 2);
            std::vector<std::string> args = {"timeout", "120"};
            args.insert(args.end(), argv.begin(), argv.end());
            std::vector<char*> raw;
            for (std::string& a : args)
                raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execvp("timeout", raw.data());
            ::_exit(127);
        }
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // True once the server answers a query for the zone's SOA record on the address (with the
    // record when the zone must be loaded), within 20 seconds.
    static bool Ready(const char* host, int port, bool zoneLoaded = true) {
        btkSocketAddress to;
        btkDatagramSocket s;
        if (!btkMakeSocketAddress(&to, host, port) || !s.Create(btkSocket::kDatagram)) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            btkDNSMessage q(btkDNSMessage::kUdpCapacity), reply(btkDNSMessage::kUdpCapacity);
            btkSocketAddress from;
            if (q.MakeQuery("zone.test", kDNSTypeSOA, kDNSClassIN, 0) && q.Send(s, to) &&
                s.WaitReady(0, 100000, 1) == 1 && reply.ReceiveUDP(s, from) && reply.Matches(q) &&
                (!zoneLoaded || reply.answers > 0))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    pid_t pid_ = -1;
};

// The zone: SOA, a server ns1 at 127.0.0.1, a host at 127.0.0.1 among the others, and a few hundred
// hosts in 127.1.0.0/16, so that zone transfers need many messages or long ones.
void WriteZone(const std::string& path) {
    std::ofstream z(path);
    z << "$TTL 300\n@ IN SOA ns1.zone.test. admin.zone.test. 1 3600 600 86400 300\n@ IN NS ns1\n";
    z << "ns1 IN A 127.0.0.1\nmail IN MX 10 ns1\n";
    for (int i = 1; i <= 300; ++i) {
        z << "h" << i << " IN A 127.1." << i / 256 << "." << i % 256 << "\n";
        if (i == 150) z << "loop IN A 127.0.0.1\ntext IN TXT \"not an address\"\n";
    }
}

std::string NamedConfig(const std::string& dir, const char* address, int port, const std::string& zones,
                        const char* format) {
    std::ostringstream c;
    c << "options {\n  directory \"" << dir << "\";\n  listen-on port " << port << " { " << address
      << "; };\n"
      << "  listen-on-v6 { none; };\n  recursion no;\n  pid-file none;\n  session-keyfile none;\n"
      << "  dnssec-validation no;\n  allow-transfer { 127.0.0.0/8; };\n  transfer-format " << format
      << ";\n};\n"
      << "controls { };\n"
      << zones;
    return c.str();
}

// A named on the address, serving the zones given as configuration text.
std::unique_ptr<ServerProcess> StartNamed(const vbtest::TempDir& dir, const std::string& tag,
                                          const char* address, int port, const std::string& zones,
                                          const char* format, bool zoneLoaded = true) {
    const std::string conf = dir.file(tag + ".conf");
    std::ofstream(conf) << NamedConfig(dir.path(), address, port, zones, format);
    auto p = std::make_unique<ServerProcess>(
        std::vector<std::string>{FindProgram("named"), "-g", "-u", "root", "-c", conf},
        dir.file(tag + ".log"));
    return ServerProcess::Ready(address, port, zoneLoaded) ? std::move(p) : nullptr;
}

// dig's zone transfer: the A records in order, without 127.0.0.1.
Listing DigListing(int port) {
    vbtest::ChildResult r =
        vbtest::RunChild({FindProgram("dig"), "-p", std::to_string(port), "@127.0.0.1", "zone.test", "AXFR",
                          "+noall", "+answer", "+time=5", "+tries=1"});
    Listing out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream f(line);
        std::string name, ttl, cls, type, data;
        if (!(f >> name >> ttl >> cls >> type >> data) || type != "A" || data == "127.0.0.1") continue;
        if (!name.empty() && name.back() == '.') name.pop_back();
        out.emplace_back(name, data);
    }
    return out;
}

Listing ResolverListing(bool& started) {
    btkDNSResolver resolver("zone.test");
    started = resolver.Start();
    Listing out;
    btkSocketAddress a;
    btkString name;
    for (int i = 0; started && i < 100000 && resolver.NextHost(a, name); ++i)
        out.emplace_back(name.Text(), btkSocketAddressToText(a).Text());
    resolver.Finish();
    return out;
}

const char kZoneClause[] = "zone \"zone.test\" { type primary; file \"%s\"; };\n";

std::string ZoneClause(const std::string& file) {
    char buf[512];
    std::snprintf(buf, sizeof buf, kZoneClause, file.c_str());
    return buf;
}

// Points the resolver at a configuration of the test's own and a port.
class Resolver : public ::testing::Test {
protected:
    void UseServers(const std::string& servers, int port) {
        std::ofstream(dir_.file("resolv.conf")) << servers << "domain zone.test\n";
        btkDNSSetResolverConfig(dir_.file("resolv.conf").c_str());
        btkDNSSetServerPort(port);
    }
    void TearDown() override {
        btkDNSSetResolverConfig(nullptr);
        btkDNSSetServerPort(0);
    }
    bool Have(const char* program) { return !FindProgram(program).empty(); }

    vbtest::TempDir dir_;
};

TEST_F(Resolver, NoConfiguredServerFailsAtOnce) {
    const int port = FreePort();
    UseServers("", port);
    std::vector<btkSocketAddress> servers;
    EXPECT_FALSE(btkFindDomainServers("zone.test", servers, btkTimeVal(10, 0)));
    btkDNSResolver r("zone.test");
    EXPECT_FALSE(r.Start());
    btkSocketAddress a;
    EXPECT_FALSE(r.NextAddress(a));
    EXPECT_EQ(btkDNSServerPort(), port);
}

TEST_F(Resolver, DNSServerListingEqualsZoneTransferInBothFormats) {
    if (!Have("named") || !Have("dig")) GTEST_SKIP() << "named or dig (bind9, dnsutils) is not installed";
    WriteZone(dir_.file("zone.test"));
    for (const char* format : {"one-answer", "many-answers"}) {
        int port = 0;
        std::unique_ptr<ServerProcess> named;
        for (int attempt = 0; attempt < 3 && !named; ++attempt) {
            port = FreePort();
            named = StartNamed(dir_, format, "127.0.0.1", port, ZoneClause(dir_.file("zone.test")), format);
        }
        ASSERT_TRUE(named) << format << ": " << vbtest::ReadFile(dir_.file(std::string(format) + ".log"));
        UseServers("nameserver 127.0.0.1\n", port);
        const Listing dig = DigListing(port);
        ASSERT_EQ(dig.size(), 300u) << format;
        bool started = false;
        const Listing got = ResolverListing(started);
        EXPECT_TRUE(started) << format;
        EXPECT_EQ(got, dig) << format;
    }
}

// A configured server that refuses the domain or fails on it is passed over for one that answers.
// named listens only on addresses of the machine's interfaces, so this runs in a child process in a
// network namespace of its own, where 127.0.0.2 is added to the loopback interface.
TEST_F(Resolver, DISABLED_DNSServerPassOverInNamespace) {
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace can be made here";
    ASSERT_EQ(std::system("ip link set lo up && ip addr add 127.0.0.2/8 dev lo"), 0);
    WriteZone(dir_.file("zone.test"));
    std::ofstream(dir_.file("broken.zone")) << "this is not a zone file\n";
    const struct {
        const char* name;
        std::string zones; // of the server on 127.0.0.2
    } cases[] = {{"REFUSED", ""}, {"SERVFAIL", ZoneClause(dir_.file("broken.zone"))}};
    for (const auto& c : cases) {
        const int port = FreePort();
        auto good = StartNamed(dir_, std::string("good-") + c.name, "127.0.0.1", port,
                               ZoneClause(dir_.file("zone.test")), "many-answers");
        auto bad =
            StartNamed(dir_, std::string("bad-") + c.name, "127.0.0.2", port, c.zones, "many-answers", false);
        ASSERT_TRUE(good && bad) << c.name << "\n"
                                 << vbtest::ReadFile(dir_.file(std::string("good-") + c.name + ".log"))
                                 << vbtest::ReadFile(dir_.file(std::string("bad-") + c.name + ".log"));
        UseServers("nameserver 127.0.0.2\nnameserver 127.0.0.1\n", port);
        std::vector<btkSocketAddress> servers;
        ASSERT_TRUE(btkFindDomainServers("zone.test", servers, btkTimeVal(10, 0))) << c.name;
        ASSERT_EQ(servers.size(), 1u) << c.name;
        EXPECT_EQ(btkSocketAddressToText(servers[0]), "127.0.0.1") << c.name;
        servers.push_back(servers[0]);
        servers[1].address[3] = 2;
        ASSERT_TRUE(btkProbeDNSServers("zone.test", servers, btkTimeVal(1, 0))) << c.name;
        ASSERT_EQ(servers.size(), 1u) << c.name; // the failing server's answer is not taken
        EXPECT_EQ(btkSocketAddressToText(servers[0]), "127.0.0.1") << c.name;
        bool started = false;
        EXPECT_EQ(ResolverListing(started), DigListing(port)) << c.name;
        EXPECT_TRUE(started) << c.name;
    }
}

TEST_F(Resolver, DNSServerRefusingOrFailingServerIsPassedOver) {
    if (!Have("named") || !Have("dig") || !Have("ip")) GTEST_SKIP() << "named, dig or ip is not installed";
    vbtest::ChildResult r =
        vbtest::RunChild({vbtest::SelfPath(), "--gtest_also_run_disabled_tests",
                          "--gtest_filter=Resolver.DISABLED_DNSServerPassOverInNamespace"});
    if (r.out.find("[  SKIPPED ]") != std::string::npos)
        GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

TEST_F(Resolver, DNSServerSecondImplementation) {
    if (!Have("nsd") || !Have("dig")) GTEST_SKIP() << "nsd or dig is not installed";
    WriteZone(dir_.file("zone.test"));
    int port = 0;
    std::unique_ptr<ServerProcess> nsd;
    for (int attempt = 0; attempt < 3 && !nsd; ++attempt) {
        port = FreePort();
        std::ofstream(dir_.file("nsd.conf"))
            << "server:\n  ip-address: 127.0.0.1@" << port << "\n  port: " << port
            << "\n  do-ip6: no\n  username: \"\"\n  chroot: \"\"\n  database: \"\"\n  pidfile: \"\"\n"
            << "  zonesdir: \"" << dir_.path() << "\"\n  xfrdfile: \"" << dir_.file("xfrd.state") << "\"\n"
            << "  zonelistfile: \"" << dir_.file("zone.list") << "\"\n  server-count: 1\n"
            << "remote-control:\n  control-enable: no\n"
            << "zone:\n  name: \"zone.test\"\n  zonefile: \"" << dir_.file("zone.test") << "\"\n"
            << "  provide-xfr: 127.0.0.0/8 NOKEY\n";
        nsd = std::make_unique<ServerProcess>(
            std::vector<std::string>{FindProgram("nsd"), "-d", "-c", dir_.file("nsd.conf")},
            dir_.file("nsd.log"));
        if (!ServerProcess::Ready("127.0.0.1", port)) nsd.reset();
    }
    ASSERT_TRUE(nsd) << vbtest::ReadFile(dir_.file("nsd.log"));
    UseServers("nameserver 127.0.0.1\n", port);
    const Listing dig = DigListing(port);
    ASSERT_EQ(dig.size(), 300u);
    bool started = false;
    EXPECT_EQ(ResolverListing(started), dig);
    EXPECT_TRUE(started);
}

} // namespace
