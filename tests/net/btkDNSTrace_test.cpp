// The DNS statistics log, which is set up once per process: each case runs in a child process of its
// own with PRINT_DNS_STATS set, sending over loopback only.
#include "vbase/net/btkDNSMessage.h"

#include "net/loopback.h"
#include "support/support.h"

#include "platform/fileio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Run only in the child: plants a link at the log's name (the directory in VB_DNS_TRACE_LINK), then
// sends once over TCP, once by datagram and once to an address that is not IPv4.
TEST(DNSTraceChild, DISABLED_Sends) {
    if (const char* victim = std::getenv("VB_DNS_TRACE_LINK")) {
        const std::string link = std::string(std::getenv("PRINT_DNS_STATS")) + "/" +
                                 std::to_string(vbp::CurrentProcessId()) + ".log";
        fs::create_symlink(victim, link);
    }
    btkDNSMessage q(btkDNSMessage::kUdpCapacity);
    ASSERT_TRUE(q.MakeQuery("zone.test", kDNSTypeAXFR, kDNSClassIN, 0));
    nettest::Listener l;
    btkStreamSocket tcp;
    ASSERT_TRUE(tcp.Open("127.0.0.1", l.Port(), btkTimeVal(5, 0)));
    ASSERT_TRUE(q.Send(tcp));

    ASSERT_TRUE(q.MakeQuery("zone.test", kDNSTypeNS, kDNSClassIN, 0));
    nettest::DatagramPair udp;
    ASSERT_TRUE(udp.ok);
    ASSERT_TRUE(q.Send(udp.sender, udp.to));
    std::printf("udp port %d\n", udp.peer.port);
    udp.to.family = 0;
    q.Send(udp.sender, udp.to); // refused: not an IPv4 address
}

vbtest::ChildResult RunSends(const std::string& dir, const std::string& victim = "") {
    std::vector<std::string> env = {"PRINT_DNS_STATS=" + dir};
    env.push_back(victim.empty() ? "VB_DNS_TRACE_LINK" : "VB_DNS_TRACE_LINK=" + victim);
    return vbtest::RunChild({vbtest::SelfPath(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=DNSTraceChild.DISABLED_Sends"},
                            env);
}

std::string OnlyLog(const std::string& dir) {
    std::string found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".log") found = e.path().string();
    return found;
}

TEST(DNSTrace, LinesInTheLogAndOnStandardOutput) {
    vbtest::TempDir dir;
    const std::string victim = dir.file("victim");
    const std::string logs = dir.file("logs");
    fs::create_directory(logs);
    std::ofstream(victim) << "keep";

    vbtest::ChildResult r = RunSends(logs, victim);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(vbtest::ReadFile(victim), "keep"); // the planted link was replaced, not followed
    const std::string log = OnlyLog(logs);
    ASSERT_FALSE(log.empty());
    EXPECT_FALSE(fs::is_symlink(log));
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const size_t p = r.out.find("udp port ");
    ASSERT_NE(p, std::string::npos);
    const std::string port = r.out.substr(p + 9, r.out.find('\n', p) - p - 9);
    const std::string text = vbtest::ReadFile(log);
    const std::string tcp =
        "btkDNSMessage::Send sends to 127.0.0.1 by btkStreamSocket Name zone.test Type 252 Class 1\n";
    const std::string udpTail = ":" + port + " by btkDatagramSocket, Name zone.test, Type 2, Class 1\n";
    const std::string other = "btkDNSMessage::Send sends to 16777343 by btkDatagramSocket \n";
    EXPECT_EQ(text.find(tcp), 0u) << text;
    const size_t udp = text.find(udpTail);
    ASSERT_NE(udp, std::string::npos) << text;
    EXPECT_EQ(text.substr(tcp.size(), 29), "btkDNSMessage::Send sends to ");
    EXPECT_EQ(text.substr(udp + udpTail.size()), other);
    for (const std::string& line : {tcp, udpTail, other})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST(DNSTrace, OffWhenTheDirectoryIsMissing) {
    vbtest::TempDir dir;
    vbtest::ChildResult r = RunSends(dir.file("missing"));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("btkDNSMessage::Send"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.file("missing")));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
