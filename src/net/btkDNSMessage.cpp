// DNS messages: building queries, sending and receiving them, and bounded parsing of replies.
#include "vbase/net/btkDNSMessage.h"

#include "net/btkDNSTrace.h"

#include "platform/clock.h"
#include "platform/socket.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kMaxNameBytes = 255; // a name on the wire, its length bytes and the root included
// Pointers must already run strictly backwards, so the decoder ends without this cap; it only
// bounds how many hops one name may cost.
constexpr uint32_t kMaxJumps = 128;
constexpr uint32_t kNameWindow = 1024; // the bytes a record's name is decoded from

// DNS integers are big-endian: bytes 01 02 give 258. Nothing is bounds-checked here, so callers
// make sure of two readable bytes first.
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Only ASCII letters are folded, whatever the locale. When one name is a prefix of the other, the
// loop stops at the shorter one's end and the last comparison fails.
bool SameNameIgnoringCase(const btkString& a, const btkString& b) {
    const char* x = a.Text();
    const char* y = b.Text();
    for (; *x && *y; ++x, ++y) {
        char cx = (*x >= 'A' && *x <= 'Z') ? char(*x + 32) : *x;
        char cy = (*y >= 'A' && *y <= 'Z') ? char(*y + 32) : *y;
        if (cx != cy) return false;
    }
    return *x == *y;
}

// Encodes the dotted name as labels ended by the root; false for an empty or over-long label or a
// name over 255 bytes. A final "." is the root itself.
bool EncodeName(const char* name, std::vector<uint8_t>& out) {
    // The buffer may already hold bytes, so the 255 limit is measured from here. "a.bc" becomes 1
    // a 2 b c 0, six bytes.
    const size_t start = out.size();
    const char* p = name;
    while (*p) {
        const char* dot = std::strchr(p, '.');
        size_t n = dot ? size_t(dot - p) : std::strlen(p);
        // A zero length comes from a leading or doubled dot, as in "a..b". 63 is the largest
        // length that leaves the top two bits clear, which on the wire mark a pointer.
        if (n == 0 || n > 63) return false;
        out.push_back(uint8_t(n));
        out.insert(out.end(), p, p + n);
        p += n;
        // The dot after the last label is swallowed too, so "a.b." encodes the same as "a.b".
        if (*p == '.') ++p;
    }
    out.push_back(0);
    return out.size() - start <= kMaxNameBytes;
}

btkString Decimal(long long v) {
    return btkString(std::to_string(v).c_str());
}

} // namespace

// --- cursor -----------------------------------------------------------------------------------------

bool btkDNSCursor::Read16(uint16_t& out) {
    if (Remaining() < 2) return false;
    out = Get16(message + pos);
    pos += 2;
    return true;
}

bool btkDNSCursor::Read32(uint32_t& out) {
    if (Remaining() < 4) return false;
    out = uint32_t(Get16(message + pos)) << 16 | Get16(message + pos + 2);
    pos += 4;
    return true;
}

// Steps over a name without following pointers: a pointer ends the name in place and takes two
// bytes. Its target is not checked here but in btkDNSDecodeName. The position moves only on
// success.
bool btkDNSCursor::SkipName() {
    uint32_t p = pos, bytes = 0;
    for (;;) {
        if (p >= size) return false;
        const uint8_t len = message[p];
        if ((len & 0xc0) == 0xc0) {
            if (p + 2 > size) return false;
            pos = p + 2;
            return true;
        }
        if (len & 0xc0) return false;
        bytes += len + 1u;
        if (bytes > kMaxNameBytes || p + 1u + len > size) return false;
        p += 1u + len;
        if (len == 0) {
            pos = p;
            return true;
        }
    }
}

bool btkDNSCursor::SkipQuestions(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!SkipName() || Remaining() < 4) return false;
        // The type and class of the question, two bytes each.
        pos += 4;
    }
    return true;
}

bool btkDNSCursor::SkipRecords(uint32_t n) {
    btkDNSRecord r;
    for (uint32_t i = 0; i < n; ++i)
        if (!ParseRecord(r)) return false;
    return true;
}

// The record keeps a pointer into the message and offsets, not copies, so it must not outlive the
// bytes it was parsed from. On failure the output is untouched, but the cursor may already stand
// partway through the record.
bool btkDNSCursor::ParseRecord(btkDNSRecord& out) {
    btkDNSRecord r;
    r.message = message;
    r.size = size;
    r.namePos = pos;
    if (!SkipName() || !Read16(r.type) || !Read16(r.cls) || !Read32(r.ttl) || !Read16(r.dataLength))
        return false;
    // Once this holds, the data range lies wholly inside the message, and the position can move to
    // the next record whatever the type.
    if (Remaining() < r.dataLength) return false;
    r.dataPos = pos;
    pos += r.dataLength;
    out = r;
    return true;
}

// Builds dotted text from labels and pointers; the root alone gives empty text. With "www" at 40
// and a pointer at 44 to 12, decoding goes on at 12 and the cursor ends at 46. Cursor and output
// change only on success.
bool btkDNSDecodeName(btkDNSCursor& c, btkString& out) {
    if (!c.message) return false;
    std::string text;
    uint32_t p = c.pos;
    uint32_t after = 0; // where the cursor goes once a pointer was followed
    bool jumped = false;
    uint32_t limit = c.pos; // every pointer must point before this, which then moves back to it
    uint32_t bytes = 0, jumps = 0;
    for (;;) {
        if (p >= c.size) return false;
        const uint8_t len = c.message[p];
        if ((len & 0xc0) == 0xc0) {
            if (p + 2 > c.size) return false;
            // The low 14 bits are an offset from the start of the message: C0 0C points to 12, the
            // first byte after the header.
            const uint32_t target = uint32_t(len & 0x3f) << 8 | c.message[p + 1];
            // A target equal to the limit is refused as well. Each jump therefore lands strictly
            // earlier than the last, and a loop of pointers cannot form.
            if (target < btkDNSMessage::kHeaderBytes || target >= limit || ++jumps > kMaxJumps) return false;
            // Only the first pointer counts, since the record goes on right after it; later ones
            // lie in other names.
            if (!jumped) after = p + 2;
            jumped = true;
            limit = target;
            p = target;
            continue;
        }
        if (len & 0xc0) return false; // label types 01 and 10
        if (len == 0) {
            ++p;
            break;
        }
        bytes += len + 1u;
        // The extra 1 reserves room for the root byte, which the loop does not count when it
        // reaches it.
        if (bytes + 1u > kMaxNameBytes || p + 1u + len > c.size) return false;
        if (!text.empty()) text += '.';
        text.append(reinterpret_cast<const char*>(c.message + p + 1), len);
        p += 1u + len;
    }
    c.pos = jumped ? after : p;
    out = text.c_str();
    return true;
}

// --- records ----------------------------------------------------------------------------------------

btkString btkDNSRecord::Name() const {
    btkDNSCursor c{message, size, namePos};
    // Only the end is clipped, so pointers to earlier names still resolve. The first test keeps
    // the unsigned subtraction from wrapping when the position lies past the end.
    if (c.size > namePos && c.size - namePos > kNameWindow) c.size = namePos + kNameWindow;
    btkString name;
    if (!btkDNSDecodeName(c, name)) return btkString("");
    return name;
}

bool btkDNSRecord::DataName(btkString& out) const {
    btkDNSCursor c{message, size, dataPos};
    // The name may borrow its tail from elsewhere through a pointer, but the part in place must
    // end within this record's data. The output may be filled even when this returns false.
    return btkDNSDecodeName(c, out) && c.pos <= dataPos + dataLength;
}

bool btkDNSRecord::GetAddress(btkSocketAddress& out) const {
    // Only the four address bytes are set on success; family and port stay the caller's.
    if (type != kDNSTypeA || dataLength != 4 || !message || dataPos + 4 > size) return false;
    std::memcpy(out.address, message + dataPos, 4);
    return true;
}

// --- messages ---------------------------------------------------------------------------------------

btkDNSMessage::btkDNSMessage(uint32_t cap) : capacity(cap), wire_(kHeaderBytes) {}

// Both Send methods call this, so changes to the header fields after MakeQuery still reach the
// wire.
void btkDNSMessage::EncodeHeader() {
    if (wire_.size() < kHeaderBytes) wire_.resize(kHeaderBytes);
    uint8_t* h = wire_.data();
    Put16(h, id);
    h[2] = flags[0];
    h[3] = flags[1];
    Put16(h + 4, questions);
    Put16(h + 6, answers);
    Put16(h + 8, authorities);
    Put16(h + 10, additionals);
}

void btkDNSMessage::DecodeHeader() {
    const uint8_t* h = wire_.data();
    id = Get16(h);
    flags[0] = h[2];
    flags[1] = h[3];
    questions = Get16(h + 4);
    answers = Get16(h + 6);
    authorities = Get16(h + 8);
    additionals = Get16(h + 10);
}

// Starts at the first question and points into the message's own buffer: cursors and records taken
// from it go stale when MakeQuery or Decode refills that buffer.
btkDNSCursor btkDNSMessage::Cursor() const {
    return btkDNSCursor{wire_.data(), uint32_t(kHeaderBytes + length), kHeaderBytes};
}

// Everything that can fail comes before the first member is changed, so a refused query leaves the
// message as it was.
bool btkDNSMessage::MakeQuery(const char* name, uint16_t type, uint16_t cls, int opcode) {
    if (!name) return false;
    std::vector<uint8_t> q;
    if (!EncodeName(name, q)) return false;
    q.resize(q.size() + 4);
    Put16(q.data() + q.size() - 4, type);
    Put16(q.data() + q.size() - 2, cls);
    // The capacity is compared with the question bytes alone; the 12 header bytes are not counted.
    if (q.size() > capacity) return false;
    uint16_t fresh = 0;
    if (!vbp::RandomBytes(&fresh, sizeof fresh)) return false;
    id = fresh;
    // The opcode sits in bits 3 to 6: opcode 2 gives 0x10. The other bits, response and recursion
    // desired among them, start clear.
    flags[0] = uint8_t((opcode & 0x0f) << 3);
    flags[1] = 0;
    questions = 1;
    answers = authorities = additionals = 0;
    wire_.assign(kHeaderBytes, 0);
    wire_.insert(wire_.end(), q.begin(), q.end());
    length = uint32_t(q.size());
    return true;
}

bool btkDNSMessage::FirstQuestion(btkDNSQuestion& out) const {
    if (questions < 1) return false;
    btkDNSCursor c = Cursor();
    btkDNSQuestion q;
    if (!btkDNSDecodeName(c, q.name) || !c.Read16(q.type) || !c.Read16(q.cls)) return false;
    out = q;
    return true;
}

void btkDNSMessage::TraceStream(btkStreamSocket& socket) const {
    if (!btkDNSTraceOn()) return;
    btkString peer;
    socket.GetPeerAddress(peer);
    btkString line = btkString("btkDNSMessage::Send sends to ") + peer + " by btkStreamSocket ";
    btkDNSQuestion q;
    if (FirstQuestion(q))
        line += btkString("Name ") + q.name + " Type " + Decimal(q.type) + " Class " + Decimal(q.cls);
    btkDNSTraceLine(line);
}

void btkDNSMessage::TraceDatagram(const btkSocketAddress& to) const {
    if (!btkDNSTraceOn()) return;
    std::string host;
    btkDNSQuestion q;
    btkString line("btkDNSMessage::Send sends to ");
    if (to.family == 2 && vbp::ReverseLookupIPv4(to.address, host) && FirstQuestion(q)) {
        const uint8_t* port = reinterpret_cast<const uint8_t*>(&to.port);
        // The port is held in network byte order, so it is read bytewise: 00 35 prints as 53.
        line += btkString(host.c_str()) + ":" + Decimal(port[0] << 8 | port[1]) +
                " by btkDatagramSocket, Name " + q.name + ", Type " + Decimal(q.type) + ", Class " +
                Decimal(q.cls);
    } else {
        // The address field as the old platform's 32-bit word: its bytes in little-endian order.
        uint32_t word = uint32_t(to.address[0]) | uint32_t(to.address[1]) << 8 |
                        uint32_t(to.address[2]) << 16 | uint32_t(to.address[3]) << 24;
        line += Decimal(int32_t(word)) + " by btkDatagramSocket ";
    }
    btkDNSTraceLine(line);
}

// Over a stream each message follows a two-byte length that does not count itself. A failure
// midway leaves a partial message sent, so the connection cannot carry another one.
bool btkDNSMessage::Send(btkStreamSocket& socket) {
    TraceStream(socket);
    EncodeHeader();
    const uint32_t total = kHeaderBytes + length;
    if (total > 0xffff) return false;
    std::vector<uint8_t> out(2 + total);
    Put16(out.data(), uint16_t(total));
    std::memcpy(out.data() + 2, wire_.data(), total);
    size_t sent = 0;
    while (sent < out.size()) {
        int n = socket.Send(out.data() + sent, int(out.size() - sent), 0);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

bool btkDNSMessage::Send(btkDatagramSocket& socket, const btkSocketAddress& to) {
    TraceDatagram(to);
    EncodeHeader();
    return socket.SendTo(to, wire_.data(), int(kHeaderBytes + length));
}

// Checks only the size and reads the header; the record counts are taken on trust until a cursor
// walks the body. A refused input leaves the message unchanged.
bool btkDNSMessage::Decode(const uint8_t* bytes, size_t n) {
    if (n == 0) {
        // An empty message: no header, every field zero.
        wire_.assign(kHeaderBytes, 0);
        length = 0;
        DecodeHeader();
        return true;
    }
    if (!bytes || n < kHeaderBytes || n > 0xffff) return false;
    wire_.assign(bytes, bytes + n);
    length = uint32_t(n - kHeaderBytes);
    DecodeHeader();
    return true;
}

bool btkDNSMessage::ReceiveTCP(btkStreamSocket& socket) {
    auto readAll = [&socket](uint8_t* into, size_t n) {
        size_t got = 0;
        // A stream may hand over fewer bytes than asked, so reading goes on until all have come; 0
        // means the peer closed early.
        while (got < n) {
            int r = socket.Recv(into + got, int(n - got), 0);
            if (r <= 0) return false;
            got += size_t(r);
        }
        return true;
    };
    uint8_t prefix[2];
    if (!readAll(prefix, 2)) return false;
    const size_t n = Get16(prefix);
    // A zero length is accepted as an empty message. It has no question, so Matches turns it down.
    if (n == 0) return Decode(nullptr, 0);
    if (n < kHeaderBytes) return false;
    std::vector<uint8_t> bytes(n);
    return readAll(bytes.data(), n) && Decode(bytes.data(), n);
}

bool btkDNSMessage::ReceiveUDP(btkDatagramSocket& socket, btkSocketAddress& from) {
    std::vector<uint8_t> bytes(capacity + kSlack);
    int n = 0;
    if (!socket.RecvFrom(from, bytes.data(), int(bytes.size()), &n)) return false;
    // Unlike the stream case, an empty datagram is refused: Decode alone would accept a size of 0.
    return n >= int(kHeaderBytes) && Decode(bytes.data(), size_t(n));
}

// A reply belongs to a query when id, opcode and first question agree. Names compare without case,
// as DNS names do.
bool btkDNSMessage::Matches(const btkDNSMessage& query) const {
    if (!IsResponse() || query.IsResponse() || id != query.id || Opcode() != query.Opcode()) return false;
    btkDNSQuestion mine, theirs;
    if (!FirstQuestion(mine) || !query.FirstQuestion(theirs)) return false;
    return mine.type == theirs.type && mine.cls == theirs.cls && SameNameIgnoringCase(mine.name, theirs.name);
}

// Returns the header's count, which the body may not live up to, so callers stop when ParseRecord
// fails. If the questions cannot be skipped, the result is 0 and the cursor is left alone.
uint32_t btkDNSMessage::AnswerSection(btkDNSCursor& out) const {
    btkDNSCursor c = Cursor();
    if (!c.SkipQuestions(questions)) return 0;
    out = c;
    return answers;
}
