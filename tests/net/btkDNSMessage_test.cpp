// DNS messages: the query's bytes, framing over TCP and UDP, reply matching, name compression, and
// damaged messages from outside that must fail their parse without reading out of bounds or
// looping.
#include "vbase/net/btkDNSMessage.h"

#include "net/dns_walk.h"
#include "net/loopback.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Bytes = std::string;

// A header with the identifier 0x1234, the flag bytes and the four counts.
Bytes Header(uint8_t f0, uint8_t f1, int qd, int an, int ns = 0, int ar = 0) {
    Bytes h = {0x12, 0x34, char(f0), char(f1)};
    // Counts go in high byte first, so 300 becomes 0x01 0x2c. The result is always 12 bytes long,
    // which is why the compression offsets in these tests start at 12 (0x0c).
    for (int n : {qd, an, ns, ar}) {
        h += char(n >> 8);
        h += char(n & 0xff);
    }
    return h;
}

btkDNSMessage Parsed(const Bytes& b) {
    btkDNSMessage m(btkDNSMessage::kUdpCapacity);
    // An ASSERT macro returns without a value and so can't stand in a function that returns a
    // message. A failed Decode is recorded here and the caller carries on.
    EXPECT_TRUE(m.Decode(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
    return m;
}

// Labels a and b, the closing zero byte, type 2 and class 1. The explicit length of 9 keeps the
// embedded zero bytes, and the literal is split so that the hex escape \x01 doesn't swallow the
// following a.
const Bytes kQuestionAB = Bytes("\x01"
                                "a"
                                "\x01"
                                "b"
                                "\0"
                                "\0\x02"
                                "\0\x01",
                                9);

TEST(DNSMessage, QueryBytes) {
    btkDNSMessage q(btkDNSMessage::kUdpCapacity);
    ASSERT_TRUE(q.MakeQuery("a.b", kDNSTypeNS, kDNSClassIN, 0));
    EXPECT_EQ(q.questions, 1);
    EXPECT_EQ(q.flags[0], 0);
    EXPECT_EQ(q.flags[1], 0);
    // The length leaves out the 12-byte header: 2 + 2 + 1 bytes of name and 4 of type and class.
    EXPECT_EQ(q.length, 9u);

    // Over UDP the datagram is the header and the question.
    nettest::DatagramPair udp;
    ASSERT_TRUE(udp.ok);
    ASSERT_TRUE(q.Send(udp.sender, udp.to));
    char got[64];
    int n = 0;
    btkSocketAddress from;
    ASSERT_TRUE(udp.peer.RecvFrom(from, got, sizeof got, &n));
    Bytes datagram(got, size_t(n));
    // The first two bytes hold the random identifier and are checked separately. What remains of
    // the header is two flag bytes, a question count of 1 and three zero counts.
    EXPECT_EQ(datagram.substr(2), Bytes("\0\0\0\x01\0\0\0\0\0\0", 10) + kQuestionAB);
    // The casts to uint8_t come before the shift because a plain char of 0x80 or more may be
    // negative and would spread its sign bits over the result.
    EXPECT_EQ(uint16_t(uint8_t(datagram[0]) << 8 | uint8_t(datagram[1])), q.id);

    // Over TCP a 16-bit length comes first.
    nettest::Listener l;
    btkStreamSocket tcp;
    ASSERT_TRUE(tcp.Open("127.0.0.1", l.Port(), btkTimeVal(5, 0)));
    int server = l.AcceptRaw();
    ASSERT_TRUE(q.Send(tcp));
    // The 23 bytes are the 2-byte prefix, the header of 12 and the question of 9. The prefix
    // doesn't count itself, hence 0x15 = 21.
    EXPECT_EQ(nettest::ReadSome(server, 23).substr(0, 2), Bytes("\0\x15", 2));
    ::close(server);
}

TEST(DNSMessage, QueryNamesAndCapacity) {
    btkDNSMessage q(btkDNSMessage::kUdpCapacity);
    EXPECT_TRUE(q.MakeQuery("", kDNSTypeNS, kDNSClassIN, 0)); // the root
    // The root name is the closing zero byte alone, followed by 4 bytes of type and class.
    EXPECT_EQ(q.length, 5u);
    EXPECT_TRUE(q.MakeQuery("zone.test.", kDNSTypeNS, kDNSClassIN, 0));
    // The trailing dot adds no label: 5 + 5 + 1 bytes of name and 4 of type and class.
    EXPECT_EQ(q.length, 15u);
    // An empty label in the middle would be written as a zero byte, which ends a name on the wire.
    EXPECT_FALSE(q.MakeQuery("a..b", kDNSTypeNS, kDNSClassIN, 0));
    // A label holds at most 63 bytes, since the two top bits of its length byte mark a pointer.
    EXPECT_FALSE(q.MakeQuery(Bytes(64, 'x').c_str(), kDNSTypeNS, kDNSClassIN, 0));
    // One byte less than the 9 that this question needs.
    btkDNSMessage tiny(8);
    EXPECT_FALSE(tiny.MakeQuery("a.b", kDNSTypeNS, kDNSClassIN, 0));
    // Identifiers are random, not the process id.
    btkDNSMessage a(512), b(512);
    // Two random 16-bit identifiers may be equal by chance, so one differing pair within eight
    // rounds is enough.
    bool differ = false;
    for (int i = 0; i < 8 && !differ; ++i)
        differ = a.MakeQuery("x", 1, 1, 0) && b.MakeQuery("x", 1, 1, 0) && a.id != b.id;
    EXPECT_TRUE(differ);
}

TEST(DNSMessage, ReplyMatching) {
    btkDNSMessage q(512);
    ASSERT_TRUE(q.MakeQuery("a.b", kDNSTypeNS, kDNSClassIN, 0));
    // Builds a reply with one question and no answers, then overwrites the fixed identifier from
    // Header, so that each check below varies a single property of a matching reply.
    auto reply = [&](uint16_t id, uint8_t f0, const Bytes& question) {
        Bytes b = Header(f0, 0, 1, 0) + question;
        b[0] = char(id >> 8);
        b[1] = char(id & 0xff);
        return Parsed(b);
    };
    const Bytes upper("\x01"
                      "A"
                      "\x01"
                      "B"
                      "\0"
                      "\0\x02"
                      "\0\x01",
                      9);
    const Bytes otherType("\x01"
                          "a"
                          "\x01"
                          "b"
                          "\0"
                          "\0\x01"
                          "\0\x01",
                          9);
    EXPECT_TRUE(reply(q.id, 0x80, kQuestionAB).Matches(q));
    // 0x84 adds the authoritative bit to the reply bit 0x80. Neither that bit nor the case of the
    // letters in the name may prevent a match.
    EXPECT_TRUE(reply(q.id, 0x84, upper).Matches(q));
    EXPECT_FALSE(reply(uint16_t(q.id + 1), 0x80, kQuestionAB).Matches(q));
    EXPECT_FALSE(reply(q.id, 0x00, kQuestionAB).Matches(q)); // not a reply
    // The opcode sits in bits 3 to 6 of the first flag byte, so 0x88 is a reply with opcode 1
    // while the query has 0.
    EXPECT_FALSE(reply(q.id, 0x88, kQuestionAB).Matches(q)); // another opcode
    EXPECT_FALSE(reply(q.id, 0x80, otherType).Matches(q));
}

TEST(DNSMessage, CompressedNamesAndRecords) {
    // Question "example.com"; an A answer named "www" + pointer to it; an NS answer whose data is a
    // pointer to the answer's name.
    Bytes b = Header(0x84, 0, 1, 2) + Bytes("\x07"
                                            "example"
                                            "\x03"
                                            "com"
                                            "\0"
                                            "\0\x01\0\x01",
                                            17);
    // This record starts at offset 12 + 17 = 29 (0x1d). Its name is the label www and a pointer to
    // offset 12, the question's name. The ttl 0x0e10 is 3600.
    b += Bytes("\x03"
               "www"
               "\xc0\x0c"
               "\0\x01\0\x01"
               "\0\0\x0e\x10"
               "\0\x04"
               "\x7f\x01\x02\x03",
               20);
    // The data is only a pointer to offset 29, which itself ends in a pointer to 12. Reading the
    // target therefore takes two jumps, both backwards.
    b += Bytes("\xc0\x0c"
               "\0\x02\0\x01"
               "\0\0\0\0"
               "\0\x02"
               "\xc0\x1d",
               14);
    btkDNSMessage m = Parsed(b);
    EXPECT_TRUE(dnstest::WalkMessage(m));
    btkDNSCursor c;
    // The cursor is placed at the first answer, and each ParseRecord moves it on by one record, so
    // the A record must be read before the NS record.
    ASSERT_EQ(m.AnswerSection(c), 2u);
    btkDNSRecord a, ns;
    ASSERT_TRUE(c.ParseRecord(a));
    ASSERT_TRUE(c.ParseRecord(ns));
    EXPECT_EQ(a.Name(), "www.example.com");
    EXPECT_EQ(a.ttl, 3600u);
    btkSocketAddress addr;
    ASSERT_TRUE(a.GetAddress(addr));
    EXPECT_EQ(btkSocketAddressToText(addr), "127.1.2.3");
    btkString target;
    ASSERT_TRUE(ns.DataName(target));
    EXPECT_EQ(target, "www.example.com");
    EXPECT_FALSE(ns.GetAddress(addr));
    EXPECT_EQ(m.ResponseCode(), 0);
}

// Messages from outside that are damaged: each one fails its parse.
TEST(DNSMessage, DamagedMessagesFail) {
    // Announces one question but holds none. The cases append their own, which then starts at
    // offset 12.
    const Bytes q = Header(0x80, 0, 1, 0);
    // A sound question that ends at offset 21 (0x15), where the answer appended by a case begins.
    // The looping case has its pointer at 23 lead back to 21, so it would read the label c again
    // without end.
    const Bytes a = Header(0x80, 0, 1, 1) + kQuestionAB;
    // The middle of an A record: cases put the owner name before it and the data length and data
    // after it.
    const Bytes rr = Bytes("\0\x01\0\x01\0\0\0\0", 8); // type A, class IN, ttl
    Bytes longName;
    // Each label is of legal size, but five of them take 5 * 64 = 320 bytes, so only the limit on
    // the whole name can refuse them.
    for (int i = 0; i < 5; ++i)
        longName += char(63) + Bytes(63, 'x');
    const struct {
        const char* name;
        // Most cases break one rule only. The forward pointer, for example, leads to offset 18,
        // just past its 6-byte question, where a well-formed name stands. The server name's label
        // of 5 bytes lies within the message but overruns its data length of 2.
        Bytes bytes;
    } cases[] = {
        {"pointer to its own name", q + Bytes("\x01"
                                              "a"
                                              "\xc0\x0c"
                                              "\0\x01\0\x01",
                                              8)},
        {"pointer to itself", q + Bytes("\xc0\x0c\0\x01\0\x01", 6)},
        {"forward pointer", q + Bytes("\xc0\x12\0\x01\0\x01"
                                      "\x01"
                                      "a"
                                      "\0",
                                      9)},
        {"pointer into the header", q + Bytes("\xc0\x02\0\x01\0\x01", 6)},
        {"pointer back into a loop", a +
                                         Bytes("\x01"
                                               "c"
                                               "\xc0\x15",
                                               4) +
                                         rr + Bytes("\0\x04\1\2\3\4", 6)},
        {"truncated pointer", q + Bytes("\xc0", 1)},
        {"name over 255 bytes", q + longName + Bytes("\0\0\x01\0\x01", 5)},
        {"label type 01", q + Bytes("\x41"
                                    "a\0\0\x01\0\x01",
                                    7)},
        {"label type 10", q + Bytes("\x81"
                                    "a\0\0\x01\0\x01",
                                    7)},
        {"label past the end", q + Bytes("\x05"
                                         "ab",
                                         3)},
        {"question without type", q + Bytes("\x01"
                                            "a\0\0",
                                            4)},
        {"more questions than present", Header(0x80, 0, 3, 0) + kQuestionAB},
        {"record header cut", a + Bytes("\0\0\x01\0", 4)},
        {"data longer than the message", a + Bytes("\0", 1) + rr + Bytes("\0\x64\1\2\3\4", 6)},
        {"address of 3 bytes", a + Bytes("\0", 1) + rr + Bytes("\0\x03\1\2\3", 5)},
        {"address of 5 bytes", a + Bytes("\0", 1) + rr + Bytes("\0\x05\1\2\3\4\5", 7)},
        {"server name running out of its data", a + Bytes("\0\0\x02\0\x01\0\0\0\0\0\x02\x05"
                                                          "abcde\0",
                                                          18)},
        {"more answers than present", Header(0x80, 0, 1, 9) + kQuestionAB},
    };
    for (const auto& c : cases) {
        btkDNSMessage m(btkDNSMessage::kUdpCapacity);
        // Decode accepts these messages because their headers are complete. The damage shows only
        // when the walk parses names and records.
        ASSERT_TRUE(m.Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())) << c.name;
        EXPECT_FALSE(dnstest::WalkMessage(m)) << c.name;
    }
}

TEST(DNSMessage, ReceiveRefusesMessagesShorterThanAHeader) {
    nettest::DatagramPair udp;
    ASSERT_TRUE(udp.ok);
    btkSocketAddress from;
    btkDNSMessage m(btkDNSMessage::kUdpCapacity);
    // Eleven bytes, one short of a header.
    ASSERT_TRUE(udp.sender.SendTo(udp.to, "\x12\x34\x80\0\0\x01\0\0\0\0\0", 11));
    EXPECT_FALSE(m.ReceiveUDP(udp.peer, from));
    EXPECT_FALSE(m.Decode(reinterpret_cast<const uint8_t*>("\x12\x34"), 2));
}

// Over TCP: a length of 0 is an empty message, 1 to 11 is refused, and long messages (a zone
// transfer packs many records into one) are taken whole.
TEST(DNSMessage, TcpLengths) {
    // 12 + 6000 = 6012 bytes, sent with the prefix 0x17 0x7c. All counts are zero, so the filler
    // is never parsed as records.
    const Bytes big = Header(0x84, 0, 0, 0) + Bytes(6000, 'z');
    const struct {
        const char* name;
        Bytes wire;
        bool ok;
        // Expected length without the header, hence 6000 for the long message. It is compared only
        // where ok is true.
        uint32_t length;
    } cases[] = {
        {"empty", Bytes("\0\0", 2), true, 0},
        {"shorter than a header",
         Bytes("\0\x05"
               "abcde",
               7),
         false, 0},
        {"long", Bytes{char(big.size() >> 8), char(big.size() & 0xff)} + big, true, 6000},
        {"cut short", Bytes("\0\x20", 2) + Header(0x80, 0, 0, 0), false, 0},
    };
    for (const auto& c : cases) {
        nettest::Listener l;
        btkStreamSocket tcp;
        ASSERT_TRUE(tcp.Open("127.0.0.1", l.Port(), btkTimeVal(5, 0)));
        int server = l.AcceptRaw();
        // Everything is sent before the receive starts, as one thread plays both ends. The
        // shutdown that follows ends the input, so the case that promises 32 bytes and delivers 12
        // fails instead of waiting for the rest.
        ASSERT_TRUE(nettest::SendAll(server, c.wire)) << c.name;
        ::shutdown(server, SHUT_WR);
        btkDNSMessage m(btkDNSMessage::kZoneCapacity);
        EXPECT_EQ(m.ReceiveTCP(tcp), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(m.length, c.length) << c.name;
            // The empty message brings no header at all, so the question count must read 0 without
            // one having arrived.
            EXPECT_EQ(m.questions, 0) << c.name;
        }
        ::close(server);
    }
}

} // namespace
