// The DNS resolver: the domain's name servers, the probe, and the zone transfer.
#include "vbase/net/btkDNSResolver.h"

#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkString.h"

#include "platform/registry.h"
#include "platform/socket.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Finds a domain's name servers, checks which of them answer, and reads the domain's host
// addresses from one of them by a zone transfer over TCP. Data flows from the configured servers
// through btkFindDomainServers and btkProbeDNSServers to btkStartZoneTransfer, after which
// btkNextZoneAddress hands out A records one by one. btkDNSResolver wraps these steps as an
// address source: Start comes first, then the Next calls, then Finish. Between calls the reader
// holds the socket, the current message and the count of unread answers. The configuration path
// and the port are process-wide settings, kept under a mutex and in an atomic.
const char kTcpipParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
// A zone server that stops sending is given up after this long.
constexpr int64_t kZoneReceiveNs = 10000000000LL;
// Datagrams one search or probe takes at most, so that a flood of replies cannot keep it going.
constexpr int kMaxDatagrams = 256;

std::mutex gSettingsLock;
std::string gConfigPath;
// 0 means that no port is set, and btkDNSServerPort then falls back to kDNSPort.
std::atomic<int> gPort{0};

// Returns a copy made under the lock, so the caller can go on using it while another thread
// replaces the path.
std::string ConfigPath() {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    return gConfigPath;
}

// The configured name servers, as given (dotted addresses or other text).
std::vector<std::string> ConfiguredServers() {
    std::vector<std::string> out;
    const std::string path = ConfigPath();
    if (path.empty()) {
        btkString domain;
        btkStringArray servers;
        btkGetTcpipConfig(domain, servers);
        for (uint32_t i = 0; i < servers.Count(); ++i)
            out.push_back(servers[i].Text());
        return out;
    }
    vbp::ResolvConfRegistry config(path);
    std::string list;
    if (!config.ReadString(kTcpipParameters, "NameServer", list)) return out;
    // The value is one string of entries parted by white space; runs of blanks give no empty
    // entries.
    std::istringstream words(list);
    for (std::string w; words >> w;)
        out.push_back(w);
    return out;
}

bool SameAddress(const btkSocketAddress& a, const btkSocketAddress& b) {
    return a.port == b.port && std::equal(a.address, a.address + 4, b.address);
}

// Replies count only when they come from an address and port that were queried, so a stray
// datagram from another host is ignored.
bool Asked(const std::vector<btkSocketAddress>& asked, const btkSocketAddress& from) {
    return std::any_of(asked.begin(), asked.end(),
                       [&](const btkSocketAddress& a) { return SameAddress(a, from); });
}

// DNS names compare without regard to ASCII case, and a final "." names the same domain.
bool SameDomain(const btkString& a, const btkString& b) {
    std::string x = a.Text(), y = b.Text();
    // One final dot is dropped on each side before the lengths are compared, so "Example.COM." and
    // "example.com" match.
    if (!x.empty() && x.back() == '.') x.pop_back();
    if (!y.empty() && y.back() == '.') y.pop_back();
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        char cx = (x[i] >= 'A' && x[i] <= 'Z') ? char(x[i] + 32) : x[i];
        char cy = (y[i] >= 'A' && y[i] <= 'Z') ? char(y[i] + 32) : y[i];
        if (cx != cy) return false;
    }
    return true;
}

// Folds A to Z only, whatever the locale, so that names can serve as set keys: "NS1.Example.com"
// and "ns1.example.com" become one entry.
std::string Lowered(const btkString& s) {
    std::string t = s.Text();
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return t;
}

// Waits for a datagram on the socket: true when one is ready within the time-out.
bool WaitDatagram(btkDatagramSocket& socket, const btkTimeVal& timeout) {
    return socket.WaitReady(timeout.seconds, timeout.microseconds, 1) == 1;
}

// The servers' names of one reply's answers (false when an answer does not parse).
bool ServerNames(const btkDNSMessage& reply, btkDNSCursor& c, std::set<std::string>& names) {
    // After success the cursor stands behind the last answer, and the caller goes on from there to
    // the authority section.
    const uint32_t answers = reply.AnswerSection(c);
    for (uint32_t i = 0; i < answers; ++i) {
        btkDNSRecord r;
        if (!c.ParseRecord(r)) return false;
        btkString name;
        if (r.type == kDNSTypeNS && r.DataName(name)) names.insert(Lowered(name));
    }
    return true;
}

} // namespace

void btkDNSSetResolverConfig(const char* path) {
    std::lock_guard<std::mutex> lock(gSettingsLock);
    gConfigPath = path ? path : "";
}

void btkDNSSetServerPort(int port) {
    // A port outside 1 to 65535 stores 0 and so restores the default: 5353 is kept, 70000 gives
    // kDNSPort.
    gPort.store(port > 0 && port <= 65535 ? port : 0);
}

int btkDNSServerPort(void) {
    int p = gPort.load();
    return p ? p : kDNSPort;
}

// --- address sources --------------------------------------------------------------------------------

btkAddressSource::~btkAddressSource() = default;

// Asks for ready addresses first, then dotted names, then host names. A name that yields no
// address is dropped and the round starts again; the result is false only when all three have
// nothing to give.
bool btkAddressSource::Next(btkSocketAddress& out) {
    if (NextAddress(out)) return true;
    for (;;) {
        btkString name;
        if (NextDottedName(name)) {
            if (btkParseDottedAddress(&out, name.Text())) {
                out.family = 2;
                return true;
            }
        } else if (!NextHostName(name)) {
            return false;
        } else {
            btkSocketAddress found;
            if (btkMakeSocketAddress(&found, name.Text(), 0)) {
                std::copy(found.address, found.address + 4, out.address);
                out.family = 2;
                return true;
            }
        }
        if (NextAddress(out)) return true;
    }
}

// --- the server search and the probe ----------------------------------------------------------------

bool btkFindDomainServers(const char* domain, std::vector<btkSocketAddress>& out, const btkTimeVal& timeout) {
    const std::vector<std::string> servers = ConfiguredServers();
    if (servers.empty() || !domain) return false;
    btkDNSMessage query(btkDNSMessage::kUdpCapacity);
    btkDatagramSocket socket;
    if (!query.MakeQuery(domain, kDNSTypeNS, kDNSClassIN, 0) || !socket.OpenBroadcastBound()) return false;
    const int port = btkDNSServerPort();
    std::vector<btkSocketAddress> asked;
    for (const std::string& s : servers) {
        btkSocketAddress to;
        if (!btkParseDottedAddress(&to, s.c_str())) continue;
        btkSetSocketAddressPort(&to, port);
        if (query.Send(socket, to)) asked.push_back(to);
    }
    if (asked.empty()) return false;

    for (int received = 0; received < kMaxDatagrams; ++received) {
        if (!WaitDatagram(socket, timeout)) return false;
        btkDNSMessage reply(btkDNSMessage::kUdpCapacity);
        btkSocketAddress from;
        if (!reply.ReceiveUDP(socket, from) || !Asked(asked, from) || !reply.Matches(query)) continue;
        const int rcode = reply.ResponseCode();
        // Format error, server failure, not implemented and refused speak only for the server that
        // sent them, so another reply is awaited. Code 3 (no such name) goes on to the answer
        // count below; other nonzero codes end the search.
        if (rcode == 1 || rcode == 2 || rcode == 4 || rcode == 5) continue;
        if (rcode != 0 && rcode != 3) return false;
        if (reply.answers == 0) return false;
        btkDNSCursor c;
        std::set<std::string> names;
        if (!ServerNames(reply, c, names) || names.empty()) continue;
        // The authority records must be stepped over to reach the additional section, where the
        // addresses of the listed servers may be.
        if (!c.SkipRecords(reply.authorities)) continue;

        bool ok = true;
        for (uint32_t i = 0; i < reply.additionals; ++i) {
            btkDNSRecord r;
            if (!c.ParseRecord(r)) {
                ok = false;
                break;
            }
            btkSocketAddress a;
            auto it = names.find(Lowered(r.Name()));
            if (r.type != kDNSTypeA || it == names.end() || !r.GetAddress(a)) continue;
            btkSetSocketAddressPort(&a, port);
            out.push_back(a);
            // A name leaves the set with its first address, so a second A record for it adds
            // nothing. If ns1 and ns2 are listed and only ns1 has an A record here, ns2 stays in
            // the set for the lookup below.
            names.erase(it);
        }
        for (const std::string& name : names) {
            btkSocketAddress a;
            if (btkMakeSocketAddress(&a, name.c_str(), port)) out.push_back(a);
        }
        return ok;
    }
    return false;
}

bool btkProbeDNSServers(const char* domain, std::vector<btkSocketAddress>& list, const btkTimeVal& timeout) {
    btkDNSMessage query(btkDNSMessage::kUdpCapacity);
    btkDatagramSocket socket;
    if (!domain || !query.MakeQuery(domain, kDNSTypeNULL, kDNSClassIN, 0) || !socket.OpenBroadcastBound())
        return false;
    // The list is both input and output: the copy keeps the servers to ask, while the list is
    // refilled in the order the replies arrive, so the quickest server comes first.
    const std::vector<btkSocketAddress> asked = list;
    list.clear();
    for (const btkSocketAddress& to : asked)
        query.Send(socket, to);
    // Replies are collected until a wait runs out or the limit is met, so the probe waits on even
    // after every server has answered.
    for (int received = 0; received < kMaxDatagrams && WaitDatagram(socket, timeout); ++received) {
        btkDNSMessage reply(btkDNSMessage::kUdpCapacity);
        btkSocketAddress from;
        if (!reply.ReceiveUDP(socket, from)) continue;
        if (Asked(asked, from) && reply.Matches(query) && reply.ResponseCode() == 0) list.push_back(from);
    }
    return !list.empty();
}

// --- the zone transfer ------------------------------------------------------------------------------

btkDNSZoneReader::~btkDNSZoneReader() {
    Finish();
}

// A null message marks the reader as free, and btkStartZoneTransfer refuses a reader that still
// has one. A second call finds nothing left to delete.
void btkDNSZoneReader::Finish() {
    delete message;
    message = nullptr;
    answersLeft = 0;
    ended = false;
    socket.Close();
}

bool btkStartZoneTransfer(btkDNSZoneReader& reader, const char* domain, const btkTimeVal& timeout) {
    if (reader.message || !domain) return false;
    std::vector<btkSocketAddress> servers;
    if (!btkFindDomainServers(domain, servers, timeout) ||
        !btkProbeDNSServers(domain, servers, btkTimeVal(1, 0)))
        return false;
    for (const btkSocketAddress& server : servers) {
        // The port is stored high byte first, while Open takes a plain number: the bytes 0 and 53
        // give 0 << 8 | 53 = 53.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&server.port);
        if (!reader.socket.Open(btkSocketAddressToText(server).Text(), p[0] << 8 | p[1], btkTimeVal(10, 0)))
            continue;
        // A server that stops sending in the middle of the transfer is given up.
        vbp::SocketSetReceiveTimeout(reader.socket.handle, kZoneReceiveNs);
        reader.domain = domain;
        reader.message = new btkDNSMessage(btkDNSMessage::kZoneCapacity);
        btkDNSMessage& m = *reader.message;
        // The same message object holds the query and then the reply. The && chain keeps the
        // order: nothing is sent unless the query was built, and nothing is parsed unless a reply
        // with code 0 arrived.
        bool begun = m.MakeQuery(domain, kDNSTypeAXFR, kDNSClassIN, 0) && m.Send(reader.socket) &&
                     m.ReceiveTCP(reader.socket) && m.ResponseCode() == 0 && m.length > 0;
        btkDNSRecord soa;
        if (begun) {
            reader.answersLeft = m.AnswerSection(reader.next);
            // A zone transfer opens with the zone's SOA record. With any other start the reader is
            // released and the next server is tried.
            begun = reader.answersLeft > 0 && reader.next.ParseRecord(soa) && soa.type == kDNSTypeSOA &&
                    SameDomain(soa.Name(), reader.domain);
        }
        if (begun) {
            // The opening SOA is already consumed: a first message with 10 answers leaves 9 for
            // btkNextZoneAddress.
            --reader.answersLeft;
            reader.ended = false;
            return true;
        }
        reader.Finish();
    }
    return false;
}

bool btkNextZoneAddress(btkDNSZoneReader& reader, btkSocketAddress& out, btkString* name) {
    if (!reader.message || reader.ended) return false;
    btkDNSMessage& m = *reader.message;
    for (;;) {
        if (reader.answersLeft == 0) {
            // A zone may span several messages. When one is used up, the next is read into the
            // same buffer and the cursor moves to its answers; a failed or empty message ends the
            // transfer.
            if (!m.ReceiveTCP(reader.socket) || m.ResponseCode() != 0 || m.length == 0 || m.answers == 0 ||
                (reader.answersLeft = m.AnswerSection(reader.next)) == 0) {
                reader.ended = true;
                return false;
            }
        }
        btkDNSRecord r;
        if (!reader.next.ParseRecord(r)) {
            reader.ended = true;
            return false;
        }
        --reader.answersLeft;
        if (r.type == kDNSTypeSOA) {
            // The zone's own SOA comes a second time as the end mark of the transfer, while an SOA
            // of another name is skipped. Once ended is set, later calls return false without
            // touching the socket.
            if (SameDomain(r.Name(), reader.domain)) {
                reader.ended = true;
                return false;
            }
            continue;
        }
        btkSocketAddress a;
        if (r.type != kDNSTypeA || !r.GetAddress(a)) continue;
        a.family = 2;
        out = a;
        if (name) *name = r.Name();
        return true;
    }
}

// --- the resolver -----------------------------------------------------------------------------------

btkDNSResolver::btkDNSResolver(const char* domain) : domain_(domain ? domain : "") {
    // NextHost leaves out the records that carry this loopback address.
    btkMakeSocketAddress(&own_, "127.0.0.1", 0);
}

btkDNSResolver::~btkDNSResolver() = default;

// Fails while the reader still holds an earlier transfer, so Finish must come before a restart.
bool btkDNSResolver::Start() {
    return btkStartZoneTransfer(reader_, domain_.Text(), btkTimeVal(10, 0));
}

// out is written only on success, but name may be left holding the name of a record that was
// skipped.
bool btkDNSResolver::NextHost(btkSocketAddress& out, btkString& name) {
    btkSocketAddress a;
    while (btkNextZoneAddress(reader_, a, &name)) {
        if (std::equal(a.address, a.address + 4, own_.address)) continue;
        out = a;
        return true;
    }
    return false;
}

bool btkDNSResolver::NextAddress(btkSocketAddress& out) {
    btkString name;
    return NextHost(out, name);
}

void btkDNSResolver::Finish() {
    reader_.Finish();
}
