// The name-service client: the port setting, requests to a name server written in Python from the
// request layouts (peers/nms_fake_server.py) on loopback, and the parsing of discovery answers.
// Discovery itself sends broadcast and multicast datagrams, so it is tested only inside network
// namespaces the tests make (nmsClient_netns_test.cpp).
#include "net/nmsClient.h"

#include "net/loopback.h"
#include "net/netns.h"
#include "net/peer_process.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using nettest::Peer;
using nettest::PeerProcess;

// A port must lie in 1 to 65535, or the default 1239 stands in. The text is read as a leading
// number: blanks and a plus sign may come before it and what follows is ignored, so "7x" gives 7,
// while "abc" holds no number and gives 1239. One past the top, "65536", and a number too big for
// an int fall back too.
TEST(NmsClient, PortComesFromTheSettingWhenItIsAPort) {
    const struct {
        const char* value; // null: unset
        int port;
    } cases[] = {
        {nullptr, 1239}, {"0", 1239},  {"abc", 1239},    {"4000", 4000},  {"  +42", 42},
        {"7x", 7},       {"-5", 1239}, {"65535", 65535}, {"65536", 1239}, {"99999999999", 1239},
    };
    for (const auto& c : cases) {
        // Made anew in each round, so that no case inherits the setting of the one before.
        vbtest::EnvGuard env("QMVNMSPORT", c.value);
        EXPECT_EQ(nmsServicePort(), c.port) << (c.value ? c.value : "unset");
    }
}

// Fields go out ordered by name, not in the order they were set: "b" is set first here, yet "a"
// leads. The bytes are the owner, the number of fields, then name and value in turn, each text
// behind two copies of its length.
TEST(NmsClient, RecordTravelsWithEachTextsLengthTwice) {
    nmsRecord r(9);
    r.Set("b", "2");
    r.Set("a", "xyz");
    // This owner value is replaced by the process id on construction, so a record never shows the
    // constant itself.
    EXPECT_EQ(nmsRecord(kNmsOwnerSelf).owner, int32_t(::getpid()));

    class Memory : public btkDataStream {
    public:
        Memory() { Attach(&buffer, btkDataCodec::Network()); }
        // The stream is closed here because DoClose is still this class's own and the buffer still
        // exists. In the base destructor both would be gone.
        ~Memory() override { Close(); }
        std::stringbuf buffer;

    protected:
        bool DoClose() override { return true; }
    } out;
    r.Write(out);
    // The literal is cut after some escapes because a hex escape takes every hex digit that
    // follows: "\x01a" would be one character, not a 1 and the letter a. The length is given since
    // the text holds zero bytes: 8 for owner and count, 9 and 11 for "a" and "xyz", 9 and 9 for
    // "b" and "2", 46 in all.
    const std::string want("\0\0\0\x09\0\0\0\x02"
                           "\0\0\0\x01\0\0\0\x01"
                           "a\0\0\0\x03\0\0\0\x03xyz"
                           "\0\0\0\x01\0\0\0\x01"
                           "b\0\0\0\x01\0\0\0\x01"
                           "2",
                           46);
    EXPECT_EQ(out.buffer.str(), want);
    nmsRecord back;
    // The buffer keeps separate read and write positions, so reading starts at the first byte
    // written.
    EXPECT_TRUE(back.Read(out));
    EXPECT_EQ(back.owner, 9);
    EXPECT_EQ(back.Fields(), r.Fields());
}

// Runs the Python name server and points the client at it through the port setting. Members are
// destroyed in reverse order: first the setting is put back, then the server goes, and last the
// directory that holds its log.
class NameServer : public ::testing::Test {
protected:
    // A name server with the arguments, and the port setting naming it.
    void Start(std::vector<std::string> args) {
        args.push_back("--log");
        args.push_back(log_.file("requests"));
        server_ = std::make_unique<PeerProcess>(Peer("nms_fake_server.py", args));
        // A failed ASSERT leaves only this function, not the test that called it, which goes on
        // with the setting unchanged.
        ASSERT_GT(server_->Port(), 0);
        UsePort(server_->Port());
    }
    void UsePort(int port) {
        // Without the reset, the new guard would be built while the old one still stood, and the
        // old one's destructor would then overwrite the new port.
        env_.reset(); // the setting as it was before, then the new one
        env_ = std::make_unique<vbtest::EnvGuard>("QMVNMSPORT", std::to_string(port).c_str());
    }
    std::string Requests() { return vbtest::ReadFile(log_.file("requests")); }

    vbtest::TempDir log_;
    std::unique_ptr<PeerProcess> server_;
    std::unique_ptr<vbtest::EnvGuard> env_;
};

// Ports 0 and 70000 are out of range, so those records are passed over. 5000 is the first usable
// one, and 6000 is not looked at.
TEST_F(NameServer, LookupTakesTheFirstRecordWithAPort) {
    Start({"--record", "__PORT_NUMBER__=0", "--record", "__PORT_NUMBER__=70000", "--record",
           "__PORT_NUMBER__=5000", "--record", "__PORT_NUMBER__=6000"});
    btkHostAddress out(0, "unset");
    ASSERT_TRUE(nmsLookupServicePort("bnfsd", "127.0.0.1", out));
    EXPECT_EQ(out.port, 5000);
    EXPECT_EQ(out.host, "127.0.0.1");
    // The greeting comes before the lookup, on which the refused greeting in the next test relies.
    EXPECT_EQ(Requests(), "code 1 hello\ncode 5 owner 0 [('__SERVER_NAME__', 'bnfsd')]\n");
}

TEST_F(NameServer, LookupFailsWithoutAUsableAnswer) {
    // The refused greeting comes with a good port record, so only the status can make that lookup
    // fail.
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"hello refused", {"--hello-status", "3", "--record", "__PORT_NUMBER__=5000"}},
        {"no records", {}},
        {"no port field", {"--record", "__SERVER_NAME__=bnfsd"}},
        {"no port in range", {"--record", "__PORT_NUMBER__=-4", "--record", "__PORT_NUMBER__=x"}},
    };
    for (const auto& c : cases) {
        Start(c.args);
        btkHostAddress out(0, "unset");
        EXPECT_FALSE(nmsLookupServicePort("bnfsd", "127.0.0.1", out)) << c.name;
    }
    // With nobody listening, the greeting itself fails, and the error names the host that was
    // asked.
    UsePort(nettest::ClosedPort());
    nmsServerProxy proxy("127.0.0.1");
    nmsError error;
    EXPECT_FALSE(proxy.Hello(error));
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.host, "127.0.0.1");
}

TEST_F(NameServer, MachineInformation) {
    Start({});
    nmsServerProxy proxy("127.0.0.1");
    EXPECT_FALSE(proxy.local);
    nmsServiceAnswer a;
    nmsError error;
    ASSERT_TRUE(proxy.MachineInfo("bnfsd", a, error));
    EXPECT_EQ(a.PlatformType, "linux_x86");
    EXPECT_EQ(a.IPAddress, "192.0.2.99");
    EXPECT_EQ(a.address, "127.0.0.1"); // where it was asked, not what it says of itself
    EXPECT_EQ(a.NProcessors, 4);
    EXPECT_EQ(a.MachineName, "srvmachine");
    EXPECT_DOUBLE_EQ(a.CPULoad, 12.5);
    EXPECT_EQ(a.SwapLoad, 4);
    EXPECT_EQ(a.ServiceId, "svc-1");
    EXPECT_DOUBLE_EQ(a.ServiceAppetite, 0.5);
    EXPECT_EQ(a.ServiceName, "bnfsd");
    EXPECT_EQ(a.ServiceVersion, "4.0");
    // Machine information is asked for directly, with no greeting before it.
    EXPECT_EQ(Requests(), "code 16 NMSD bnfsd\n");
}

// Answers as a responder sends them, after the service name and the query tag.
std::string Message(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& fields) {
    // Every text ends in a zero byte, and an empty name closes the list: tag "OTHER" with a=b
    // becomes OTHER, 0, a, 0, b, 0, 0.
    std::string out = tag + '\0';
    for (const auto& [n, v] : fields)
        out += n + '\0' + v + '\0';
    return out + '\0';
}

// The processor count is too large for 32 bits on purpose: the parser must clamp it to INT32_MAX.
const std::string kMachine = Message("NMSACK_MINFO", {{"PlatformType", "p"},
                                                      {"NProcessors", "99999999999"},
                                                      {"IPAddress", "192.0.2.5"},
                                                      {"MachineName", "m"}});
// The load travels as a fraction and is stored as a percentage, 0.25 becoming 25.
const std::string kLoad =
    Message("NMSACK_MLOAD", {{"CPULoad", "0.25"}, {"DiskLoad", "3"}, {"SwapLoad", "4"}});
// "Color" is no field the client knows, so it must end up in the answer's map of other fields.
const std::string kService = Message("NMSACK_SINFO", {{"ServiceId", "i"},
                                                      {"ServiceName", "bnfsd"},
                                                      {"ServiceVersion", "1"},
                                                      {"ServiceAppetite", "0.5"},
                                                      {"Color", "blue"}});

// Notes the machine name of each answer offered to OnAnswer, and takes or refuses it as the test
// says.
class Recording : public nmsDiscovery {
public:
    bool OnAnswer(nmsServiceAnswer& a) override {
        asked.push_back(a.MachineName.Text());
        return accept;
    }
    std::vector<std::string> asked;
    bool accept = true;
};

// An answer is complete once all three kinds have arrived with their fields, in whatever order,
// and only then is OnAnswer asked. Anything less, even an empty datagram, still leaves one answer
// holding the sender's address.
TEST(NmsClient, RepliesParse) {
    btkSocketAddress from;
    ASSERT_TRUE(btkMakeSocketAddress(&from, "198.18.0.2", 1239));
    const struct {
        const char* name;
        std::string bytes;
        bool complete; // OnAnswer was asked
        size_t answers;
    } cases[] = {
        {"all three kinds", kMachine + kLoad + kService, true, 1},
        {"other order, unknown tag between", kService + Message("OTHER", {{"a", "b"}}) + kLoad + kMachine,
         true, 1},
        {"service information only", kService, false, 1},
        {"a kind without its fields", kMachine + kLoad + Message("NMSACK_SINFO", {{"ServiceId", "i"}}), false,
         1},
        {"text past the end", kMachine + kLoad + "NMSACK_SINFO\0ServiceId", false, 1},
        {"nothing", "", false, 1},
        {"no terminator at all", std::string(40, 'x'), false, 1},
    };
    for (const auto& c : cases) {
        Recording d;
        d.ParseReply(from, reinterpret_cast<const uint8_t*>(c.bytes.data()), int(c.bytes.size()));
        EXPECT_EQ(d.asked.size(), c.complete ? 1u : 0u) << c.name;
        ASSERT_EQ(d.answers.size(), c.answers) << c.name;
        const nmsServiceAnswer& a = *d.answers[0];
        EXPECT_EQ(a.address, "198.18.0.2") << c.name;
        if (c.complete) {
            EXPECT_EQ(a.IPAddress, "192.0.2.5") << c.name; // reported, never connected to
            EXPECT_EQ(a.NProcessors, INT32_MAX) << c.name;
            EXPECT_DOUBLE_EQ(a.CPULoad, 25.0) << c.name;
            EXPECT_EQ(a.fields.at("Color"), "blue") << c.name;
            EXPECT_EQ(a.fields.count("ServiceId"), 0u) << c.name;
        } else {
            // Nothing partial is kept: the name stays empty even where the machine part itself was
            // whole.
            EXPECT_EQ(a.MachineName, "") << c.name;
            EXPECT_EQ(a.IPAddress, "198.18.0.2") << c.name; // completed from the sender later
        }
    }
    // A refused complete answer stops the discovery and is not kept.
    Recording refusing;
    refusing.accept = false;
    const std::string all = kMachine + kLoad + kService;
    refusing.ParseReply(from, reinterpret_cast<const uint8_t*>(all.data()), int(all.size()));
    EXPECT_TRUE(refusing.stop);
    EXPECT_TRUE(refusing.answers.empty());
}

// --- discovery, inside namespaces the test makes ---------------------------------------------------

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char would index before the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The datagrams a responder logged: destination address and bytes in hex.
std::vector<std::pair<std::string, std::string>> Logged(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(vbtest::ReadFile(path));
    for (std::string dest, hex; lines >> dest >> hex;)
        out.emplace_back(dest, hex);
    return out;
}

// Must run only in the child that RunInNamespaces starts, since Make sets the host name, adds a
// default route and mounts over files in /etc.
TEST(NmsDiscovery, DISABLED_InNamespaces) {
    vbtest::EnvGuard port("QMVNMSPORT", nullptr);
    vbtest::TempDir dir;
    nettest::TestNetwork net(dir);
    const std::string made = net.Make();
    ASSERT_EQ(made, "");
    const std::string query = Hex(std::string("bnfsd\0nmsping:198.18.0.10\0NMSREQ_SINFO\0", 39));

    // Broadcast, then multicast: the exact datagram, and only the answer that echoes the query and
    // names the service is taken, at its sender's address.
    {
        PeerProcess responder(
            net.InServer(Peer("nms_responder.py", {"--log", dir.file("a.log"), "--decoys"})));
        ASSERT_GT(responder.Port(), 0);
        for (const char* target : {"255.255.255.255", "224.0.0.1"}) {
            Recording d;
            nmsSingleTarget t(target);
            ASSERT_TRUE(d.Run(t, "bnfsd")) << target;
            ASSERT_EQ(d.answers.size(), 1u) << target;
            // The decoys must be dropped before OnAnswer, not merely left out of the answers.
            EXPECT_EQ(d.asked.size(), 1u) << target;
            const nmsServiceAnswer& a = *d.answers[0];
            EXPECT_EQ(a.address, nettest::kServerAddress) << target;
            EXPECT_EQ(a.IPAddress, "192.0.2.77") << target;
            EXPECT_EQ(a.MachineName, "srvmachine") << target;
            EXPECT_EQ(a.ServiceName, "bnfsd") << target;
        }
        const auto log = Logged(dir.file("a.log"));
        // One datagram for each of the two runs: an answered query is not sent again.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0], std::make_pair(std::string("255.255.255.255"), query));
        EXPECT_EQ(log[1], std::make_pair(std::string("224.0.0.1"), query));
    }

    // An answer without the machine information is completed over TCP from its sender.
    {
        PeerProcess responder(
            net.InServer(Peer("nms_responder.py", {"--log", dir.file("b.log"), "--kinds", "sinfo"})));
        // The client asks at the answer's sender on the default port, as the setting is unset, so
        // this server has to listen on 1239 and beyond loopback.
        PeerProcess names(net.InServer(Peer("nms_fake_server.py", {"--address", "0.0.0.0", "--port", "1239",
                                                                   "--log", dir.file("names.log")})));
        ASSERT_GT(responder.Port(), 0);
        ASSERT_GT(names.Port(), 0);
        Recording d;
        nmsSingleTarget t("255.255.255.255");
        ASSERT_TRUE(d.Run(t, "bnfsd"));
        ASSERT_EQ(d.answers.size(), 1u);
        EXPECT_EQ(d.answers[0]->MachineName, "srvmachine");
        EXPECT_EQ(d.answers[0]->address, nettest::kServerAddress);
        EXPECT_EQ(d.answers[0]->IPAddress, "192.0.2.99"); // reported, not used
        EXPECT_EQ(vbtest::ReadFile(dir.file("names.log")), "code 16 NMSD bnfsd\n");
    }

    // The hosts of the local DNS domain, from a zone transfer of its server.
    {
        auto named = net.StartNamed();
        ASSERT_TRUE(named) << vbtest::ReadFile(dir.file("named.log"));
        PeerProcess responder(net.InServer(Peer("nms_responder.py", {"--log", dir.file("c.log")})));
        ASSERT_GT(responder.Port(), 0);
        Recording d;
        ASSERT_TRUE(nmsDiscoverByDomain(d, "bnfsd", nullptr));
        ASSERT_EQ(d.answers.size(), 1u);
        EXPECT_EQ(d.answers[0]->address, nettest::kServerAddress);
        const auto log = Logged(dir.file("c.log"));
        // The zone's one address record is the server side's, so a single query goes out, straight
        // to that host and not by broadcast.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].first, nettest::kServerAddress);
    }

    // A send that keeps failing for lack of buffer space is given up after 500 tries.
    class NoBuffers : public nmsDiscoveryQuery {
    public:
        bool OnReply(const btkSocketAddress&, const uint8_t*, int) override { return true; }
        int tries = 0;

    protected:
        // Stands in for the real send, so nothing reaches the network. The error has to be set
        // each time, as it is what makes Send try again.
        bool SendOnce(const btkSocketAddress&, const void*, int) override {
            ++tries;
            socket.error = kBtkSocketErrNoBuffers;
            return false;
        }
    } q;
    nmsSingleTarget t(nettest::kServerAddress);
    EXPECT_FALSE(q.Send(t, "x", 1, 0, "bnfsd"));
    EXPECT_EQ(q.tries, 500);
}

TEST(NmsDiscovery, BroadcastMulticastAndDomainInNamespacesOfItsOwn) {
    nettest::NamespaceRun run = nettest::RunInNamespaces("NmsDiscovery.DISABLED_InNamespaces");
    // Checked first, because a skipped run has no passed test to find.
    if (run.skipped) GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(run.result.exitCode, 0) << run.result.out << run.result.err;
    // The exit code is not enough: a filter that matches no test, say after a rename, also ends
    // with 0.
    EXPECT_NE(run.result.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.result.out;
}

} // namespace
