/// \file
/// DNS messages (the RFC 1035 format) as the library's resolver builds and reads them: queries of
/// one question, sent over UDP or TCP, and replies parsed through a bounded cursor.
///
/// A received message is outside data: every read checks the bytes that remain, a name may be at
/// most 255 bytes on the wire, compression pointers must point backwards (each jump before the
/// previous one, never into the header) so that a pointer loop cannot hang the parser, and label
/// types 01 and 10 are refused. A message that breaks any of these fails the parse that meets it.
///
/// With the environment variable `PRINT_DNS_STATS` naming a directory (read once per process), each
/// send writes a line to `<pid>.log` in that directory and to standard output. The log replaces an
/// existing file or link of that name and never follows a link. A datagram's line names its target
/// by a reverse lookup, which asks the machine's name service.
#pragma once

#include "vbase/export.h"
#include "vbase/net/btkSocket.h"
#include "vbase/toolkit/btkString.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// Record types and the class used.
enum : uint16_t {
    kDNSTypeA = 1,
    kDNSTypeNS = 2,
    kDNSTypeSOA = 6,
    kDNSTypeNULL = 10,
    kDNSTypeAXFR = 252,
    kDNSClassIN = 1,
};
/// The DNS port.
constexpr int kDNSPort = 53;

class btkDNSRecord;

/// A read position within one message: every read checks that its bytes lie before the end.
struct VB_API btkDNSCursor {
    const uint8_t* message = nullptr; ///< the message's first byte (its header)
    uint32_t size = 0;                ///< the message's bytes
    uint32_t pos = 0;                 ///< the next byte to read

    uint32_t Remaining() const { return pos < size ? size - pos : 0; }
    bool Read16(uint16_t& out);
    bool Read32(uint32_t& out);
    /// Skips a name (labels up to the root, or up to a compression pointer).
    bool SkipName();
    /// Skips n questions (a name and 4 bytes each).
    bool SkipQuestions(uint32_t n);
    /// Skips n records (a name, 8 bytes, a 16-bit data length and the data).
    bool SkipRecords(uint32_t n);
    /// Parses one record; its data must lie within the message.
    bool ParseRecord(btkDNSRecord& out);
};

/// Decodes the name at the cursor into labels joined by "." (the root name is the empty text) and
/// moves the cursor past it (a compression pointer ends the name in place, 2 bytes).
VB_API bool btkDNSDecodeName(btkDNSCursor& cursor, btkString& out);

/// One question: name, type and class.
struct VB_API btkDNSQuestion {
    btkString name;
    uint16_t type = 0;
    uint16_t cls = 0;
};

/// One resource record of a message, by position.
class VB_API btkDNSRecord {
public:
    /// The record's name (at most 1024 bytes of the message from the name on are considered).
    btkString Name() const;
    /// A name held in the record's data (the target of an NS record).
    bool DataName(btkString& out) const;
    /// For an A record with 4 data bytes: those bytes as the address (family and port kept).
    bool GetAddress(btkSocketAddress& out) const;

    const uint8_t* message = nullptr;
    uint32_t size = 0;
    uint32_t namePos = 0;
    uint16_t type = 0;
    uint16_t cls = 0;
    uint32_t ttl = 0;
    uint16_t dataLength = 0;
    uint32_t dataPos = 0;
};

/// One DNS message in memory: the header's identifier and counts in host order, its two flag bytes
/// as on the wire, and the question and record sections as on the wire.
class VB_API btkDNSMessage {
public:
    /// Capacities: the bytes after the header that a query may take; a datagram may bring capacity +
    /// kSlack bytes in all. A message over TCP may be as long as its 16-bit length says.
    static constexpr uint32_t kUdpCapacity = 512;
    static constexpr uint32_t kZoneCapacity = 1024;
    static constexpr uint32_t kSlack = 16;
    static constexpr uint32_t kHeaderBytes = 12;

    explicit btkDNSMessage(uint32_t capacity);

    /// A query of one question: a fresh random identifier, the opcode (4 bits) and no other flag
    /// (recursion is not asked for). False when the name is not a valid name or the question does not
    /// fit the capacity.
    bool MakeQuery(const char* name, uint16_t type, uint16_t cls, int opcode);
    /// Sends the 16-bit length and the message over the connection; true when all was sent.
    bool Send(btkStreamSocket& socket);
    /// Sends the message as one datagram; true when it was sent whole.
    bool Send(btkDatagramSocket& socket, const btkSocketAddress& to);
    /// Reads one message from the connection: its 16-bit length, then that many bytes. A length of 0
    /// gives an empty message; a length from 1 to 11 (shorter than a header), a failed receive or
    /// an end of the connection gives false.
    bool ReceiveTCP(btkStreamSocket& socket);
    /// Receives one datagram of up to capacity + kSlack bytes (header included); false when it is shorter
    /// than a header or the receive failed.
    bool ReceiveUDP(btkDatagramSocket& socket, btkSocketAddress& from);
    /// Takes the bytes as a received message; false when they are shorter than a header.
    bool Decode(const uint8_t* bytes, size_t n);

    /// For a reply: QR set here and clear in the query, the same identifier and opcode, and equal
    /// first questions (type, class, and the name without regard to ASCII case).
    bool Matches(const btkDNSMessage& query) const;
    /// Skips the questions: the cursor at the first answer and the answer count; 0 when a question
    /// cannot be skipped.
    uint32_t AnswerSection(btkDNSCursor& out) const;
    /// The first question; false when there is none or it does not parse.
    bool FirstQuestion(btkDNSQuestion& out) const;
    /// A cursor at the first byte after the header.
    btkDNSCursor Cursor() const;

    bool IsResponse() const { return (flags[0] & 0x80) != 0; }
    int Opcode() const { return (flags[0] >> 3) & 0x0f; }
    int ResponseCode() const { return flags[1] & 0x0f; }

    uint32_t capacity;
    uint32_t length = 0; ///< bytes after the header
    uint16_t id = 0;
    uint8_t flags[2] = {0, 0};
    uint16_t questions = 0, answers = 0, authorities = 0, additionals = 0;

private:
    /// The header fields into the first 12 bytes of the wire image.
    void EncodeHeader();
    void DecodeHeader();
    /// Writes the trace line of a send when tracing is on.
    void TraceStream(btkStreamSocket& socket) const;
    void TraceDatagram(const btkSocketAddress& to) const;

    std::vector<uint8_t> wire_; // header + data
};
