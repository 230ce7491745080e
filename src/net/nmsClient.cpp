// The client of the name service: TCP requests to a name server and datagram discovery.
#include "net/nmsClient.h"

#include "vbase/toolkit/btkOS.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// A name server that takes longer than this to connect or to send a byte of its reply is given up.
const btkTimeVal kConnectTimeout(5, 0);
// Connect sets this on the channel once the connection stands, so a server that accepts and then
// stays silent makes the stream fail instead of blocking the caller for good.
const btkTimeVal kReplyTimeout(10, 0);

// The first bytes of every TCP request, before the request's code.
const uint8_t kRequestPrefix[4] = {64, 0, 0, 0};
const uint8_t kMachineInfoMagic[4] = {'N', 'M', 'S', 'D'};

const char kQueryPayload[] = "NMSREQ_SINFO"; // sent with its NUL: 13 bytes
const char kServerNameField[] = "__SERVER_NAME__";
const char kPortNumberField[] = "__PORT_NUMBER__";

// Tries of a send that fails for lack of buffer space, and the collection between two tries.
constexpr int kNoBufferAttempts = 500;
constexpr int kNoBufferPauseMs = 10;
// Datagrams taken in one collection at most, so that a flood cannot hold the collector.
constexpr int kMaxRepliesPerCollect = 4096;

// The steady clock does not jump when the system time is set, so the deadline Collect computes
// from it stays right.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A decimal number in the way the name service's texts carry them: leading blanks and a sign, then
// digits; 0 without digits; clamped to the 32-bit range.
int32_t DecimalOf(const char* text) {
    errno = 0;
    long long v = std::strtoll(text, nullptr, 10);
    // Clamping instead of cutting to 32 bits keeps an oversized number out of the valid ranges:
    // "4294968535" would wrap to 1239, but becomes 2147483647 here and fails the port tests.
    return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Text without a number gives 0, so a malformed load or appetite does not make the reply fail.
double FractionOf(const char* text) {
    return std::strtod(text, nullptr);
}

} // namespace

// The environment is read at each call, and proxies and queries copy the result when they are
// constructed. A later change of the variable therefore reaches new objects but not existing ones.
int nmsServicePort() {
    const char* text = std::getenv("QMVNMSPORT");
    if (!text) return kNmsDefaultPort;
    int32_t port = DecimalOf(text);
    return port >= 1 && port <= 65535 ? port : kNmsDefaultPort;
}

// --- nmsRecord ------------------------------------------------------------------------------------

nmsRecord::nmsRecord(int32_t o) : owner(o == kNmsOwnerSelf ? int32_t(::getpid()) : o) {}

// A null name or value is stored as empty text, and setting a name again replaces its value.
void nmsRecord::Set(const char* name, const char* value) {
    fields_[name ? name : ""] = value ? value : "";
}

const std::string* nmsRecord::Get(const char* name) const {
    auto it = fields_.find(name ? name : "");
    return it == fields_.end() ? nullptr : &it->second;
}

// The fields go out in the map's byte order. The lengths count bytes without a terminator; Read
// skips over them and relies on the texts themselves.
void nmsRecord::Write(btkODataStream& s) const {
    s << owner << int32_t(fields_.size());
    for (const auto& [name, value] : fields_)
        s << int32_t(name.size()) << name.c_str() << int32_t(value.size()) << value.c_str();
}

// A count of zero or less gives an empty record and still succeeds. If a name comes twice, the
// later value wins.
bool nmsRecord::Read(btkIDataStream& s) {
    fields_.clear();
    int32_t count = 0, ignored = 0;
    s >> owner >> count;
    // Testing the stream in each round ends the loop at the first failed read, so a huge count
    // cannot keep it running after the data has ended.
    for (int32_t i = 0; i < count && s; ++i) {
        btkString name, value;
        s >> ignored >> name >> ignored >> value;
        if (s) fields_[name.Text()] = value.Text();
    }
    if (!s) fields_.clear();
    return bool(s);
}

// --- nmsServerProxy -------------------------------------------------------------------------------

nmsServerProxy::nmsServerProxy(const char* h) : port(nmsServicePort()) {
    int parts[4];
    // A dotted address is never the host's name: it is used as it stands, without a name look-up.
    if (h && *h && btkParseDotted(h, parts)) {
        host = h;
        return;
    }
    btkString localName;
    // The own name serves both cases below: without a host it decides validity, and with one it
    // tells whether the given name means this machine.
    const bool known = btkGetHostName(localName);
    if (!h || !*h) {
        // The proxy still gets the loopback host and the local flag when it is not valid, so
        // callers have to ask Valid() and not look at the host. Connect refuses an invalid proxy
        // as well.
        valid_ = known;
    } else if (!(known && localName == h)) {
        host = h;
        return;
    }
    host = "127.0.0.1";
    local = true;
}

std::unique_ptr<btkSocketStream> nmsServerProxy::Connect() {
    if (!valid_) return nullptr;
    auto s = std::make_unique<btkSocketStream>();
    if (!s->Connect(btkHostAddress(port, host.Text()), kConnectTimeout)) return nullptr;
    // The channel exists once the connection is made, so the reply timeout is set here, and it
    // covers the reads of each request built on this stream.
    s->GetChannel()->SetTimeout(kReplyTimeout.seconds, kReplyTimeout.microseconds);
    return s;
}

void nmsServerProxy::Fail(nmsError& error, int32_t code) const {
    error.host = host;
    error.port = port;
    error.code = code;
}

// Each request opens its own connection here, and the returned pointer closes it when the caller
// is done. The caller appends the request's arguments and then calls Status, which flushes them.
std::unique_ptr<btkSocketStream> nmsServerProxy::Begin(uint8_t code, nmsError& error) {
    std::unique_ptr<btkSocketStream> s = Connect();
    if (!s) {
        Fail(error, 2);
        return nullptr;
    }
    s->WriteBytes(kRequestPrefix, sizeof kRequestPrefix);
    *s << code;
    return s;
}

// Call this after the whole request is written: the flush pushes out what the stream may still
// buffer, and without it both sides could wait for each other.
bool nmsServerProxy::Status(btkSocketStream& s, uint8_t code, nmsError& error) {
    s << btkFlush;
    uint8_t status = 0;
    s >> status;
    // No status at all is reported as the request's own code, so a Query cut off here gives 5. A
    // status byte other than 0 is passed on unchanged below.
    if (!s) {
        Fail(error, code);
        return false;
    }
    if (status != 0) {
        Fail(error, status);
        return false;
    }
    return true;
}

bool nmsServerProxy::Hello(nmsError& error) {
    std::unique_ptr<btkSocketStream> s = Begin(kHello, error);
    return s && Status(*s, kHello, error);
}

// Answers are appended to the list without clearing it, and records read before a failure stay in
// it, so a caller should use the list only after true.
bool nmsServerProxy::Query(const nmsRecord& query, std::vector<nmsRecord>* answers, nmsError& error) {
    std::unique_ptr<btkSocketStream> s = Begin(kQuery, error);
    if (!s) return false;
    query.Write(*s);
    if (!Status(*s, kQuery, error)) return false;
    int32_t count = 0;
    *s >> count;
    // From here on the server has accepted the request, so a broken reply is reported as 2 and no
    // longer as the request's code.
    if (!*s) {
        Fail(error, 2);
        return false;
    }
    // Records are read as they come: a count is the peer's word, not a size to reserve.
    for (int32_t i = 0; i < count; ++i) {
        nmsRecord r;
        if (!r.Read(*s)) {
            Fail(error, 2);
            return false;
        }
        // Without a list the records are still read to the end, so a broken reply is noticed in
        // that case too.
        if (answers) answers->push_back(std::move(r));
    }
    return true;
}

// The reply's fields are read in their order on the wire, which is not the order of the
// structure's members. A failure can leave the answer partly filled, which is why Run passes a
// scratch one.
bool nmsServerProxy::MachineInfo(const char* service, nmsServiceAnswer& a, nmsError& error) {
    std::unique_ptr<btkSocketStream> s = Begin(kMachineInfo, error);
    if (!s) return false;
    s->WriteBytes(kMachineInfoMagic, sizeof kMachineInfoMagic);
    *s << (service ? service : "");
    if (!Status(*s, kMachineInfo, error)) return false;
    *s >> a.PlatformType >> a.IPAddress >> a.NProcessors >> a.MachineName >> a.CPULoad >> a.DiskLoad >>
        a.SwapLoad >> a.MachineExtra;
    *s >> a.ServiceId >> a.ServiceAppetite >> a.ServiceName >> a.ServiceVersion;
    if (!*s) {
        Fail(error, 2);
        return false;
    }
    a.address = host;
    return true;
}

// --- port look-up ---------------------------------------------------------------------------------

nmsServiceLocator::nmsServiceLocator(const char* s, const char* h) : service(s ? s : ""), host(h ? h : "") {}

// Hello and Query each use a connection of their own, so a server that does not respond is noticed
// before the query is built. The output is written only when a usable port is found.
bool nmsServiceLocator::LookupPort(btkHostAddress& out) {
    nmsServerProxy proxy(host.IsEmpty() ? nullptr : host.Text());
    nmsError error;
    if (!proxy.Valid() || !proxy.Hello(error)) return false;
    nmsRecord query(0);
    query.Set(kServerNameField, service.Text());
    std::vector<nmsRecord> answers;
    if (!proxy.Query(query, &answers, error) || answers.empty()) return false;
    for (const nmsRecord& r : answers) {
        const std::string* text = r.Get(kPortNumberField);
        // A record without the field does not end the search. With port texts "0" and "7001" in
        // two records, the first is passed over and 7001 is returned.
        if (!text) continue;
        int32_t p = DecimalOf(text->c_str());
        if (p < 1 || p > 65535) continue; // no port a connection could reach
        out.port = p;
        // The proxy's host is used because it has already turned an empty host or the own name
        // into the loopback address.
        out.host = proxy.host;
        return true;
    }
    return false;
}

bool nmsLookupServicePort(const char* service, const char* host, btkHostAddress& out) {
    nmsServiceLocator locator(service, host);
    return locator.LookupPort(out);
}

// --- nmsDiscoveryQuery ----------------------------------------------------------------------------

nmsDiscoveryQuery::nmsDiscoveryQuery() : port(nmsServicePort()) {}

nmsDiscoveryQuery::~nmsDiscoveryQuery() = default;

// By default nothing but the slice count and the stop flag limits the wait; an override can end it
// early by returning false.
bool nmsDiscoveryQuery::Continue(int) {
    return true;
}

// Send reads the socket's error after a false result to choose between trying again and skipping
// the target, so an override that fails has to leave a meaningful error there.
bool nmsDiscoveryQuery::SendOnce(const btkSocketAddress& to, const void* bytes, int n) {
    return socket.SendTo(to, bytes, n);
}

// With 0 milliseconds this takes what has already arrived and returns without waiting. Foreign
// datagrams count towards the limit too, so they cannot prolong the loop.
void nmsDiscoveryQuery::Collect(int ms) {
    uint8_t buffer[kNmsMaxDatagram];
    const int64_t deadline = NowMs() + std::max(ms, 0);
    for (int taken = 0; taken < kMaxRepliesPerCollect && !stop; ++taken) {
        // The remaining time is computed anew for each datagram, so replies do not extend the
        // wait: with 10 ms given and a reply after 4, the next wait lasts at most 6.
        const int64_t left = std::max<int64_t>(deadline - NowMs(), 0);
        if (socket.WaitReadyMs(int32_t(left), 1) != 1) return;
        btkSocketAddress from;
        int n = 0;
        if (!socket.RecvFrom(from, buffer, sizeof buffer, &n)) return;
        const uint8_t* end = buffer + n;
        const uint8_t* nul = std::find(static_cast<const uint8_t*>(buffer), end, uint8_t(0));
        // The test for the NUL has to come first. It proves that the text ends inside the received
        // bytes, and only then may the buffer be compared as a C string.
        if (nul == end || service != reinterpret_cast<const char*>(buffer)) continue;
        const uint8_t* second = nul + 1;
        const uint8_t* nul2 = std::find(second, end, uint8_t(0));
        // Only replies to this query count: one without the tag may answer anybody's.
        if (nul2 == end || tag != reinterpret_cast<const char*>(second)) continue;
        const uint8_t* rest = nul2 + 1;
        if (!OnReply(from, rest, int(end - rest))) {
            stop = true;
            return;
        }
    }
}

// The stop flag is not reset here, so a query that was stopped once sends to no further target
// when it is used again.
bool nmsDiscoveryQuery::Send(btkAddressSource& targets, const void* payload, int length, int waitMs,
                             const char* name) {
    service = name ? name : "";
    btkString local;
    if (!btkGetLocalAddress(local) || !socket.OpenBroadcast()) return false;
    // The tag contains the socket's port, so it can be built only after the socket is open.
    // Address and port are joined without a separator, as the tag is compared only as a whole.
    tag = btkString("nmsping:") + local + btkString::FromInt(socket.port);

    // The extra byte takes in each text's NUL, which separates the parts: service "bnfsd" occupies
    // 6 bytes.
    std::string datagram(service.Text(), size_t(service.ByteLength()) + 1);
    datagram.append(tag.Text(), size_t(tag.ByteLength()) + 1);
    // A negative length has to be caught before the cast: as size_t, -1 would wrap the sum, and a
    // 40-byte header would seem to need 39 bytes.
    if (length < 0 || datagram.size() + size_t(length) > size_t(kNmsMaxDatagram)) {
        socket.Close();
        return false;
    }
    datagram.append(static_cast<const char*>(payload), size_t(length));

    if (!targets.Start()) {
        socket.Close();
        return false;
    }
    bool abandoned = false;
    btkSocketAddress to;
    while (!stop && !abandoned && targets.Next(to)) {
        // Whatever port the source put into the address is replaced by the name service's.
        btkSetSocketAddressPort(&to, port);
        for (int attempt = 1;; ++attempt) {
            if (SendOnce(to, datagram.data(), int(datagram.size()))) break;
            if (socket.error != kBtkSocketErrNoBuffers) break; // other failures skip the target
            // At most 499 collections of 10 ms lie between the 500 tries, so one target holds up
            // the run for about 5 seconds before the remaining targets are given up.
            if (attempt >= kNoBufferAttempts) {
                abandoned = true;
                break;
            }
            // The pause is spent collecting instead of sleeping, so replies to earlier targets are
            // taken in while the send buffers drain.
            Collect(kNoBufferPauseMs);
        }
        // Waiting replies are picked up between targets so that they do not pile up in the socket
        // during a long list.
        Collect(0);
    }
    targets.Finish();

    // Integer division may shorten the wait a little: 2000 ms in 3 slices gives 666 each, 1998 in
    // all.
    int slice = slices > 0 ? waitMs / slices : waitMs;
    int count = slices > 0 ? slices : 1;
    // When there are more slices than milliseconds, the slices become 1 ms each: 5 ms in 10 slices
    // turns into 5 slices. A wait of 0 leaves no slice at all.
    if (slice <= 0) {
        slice = 1;
        count = std::max(waitMs, 0);
    }
    // With 3 slices an undisturbed wait calls Continue with 3, 2, 1, 0 and a final 0, so an
    // override must bear a repeated 0. If this first call returns false, no other follows.
    if (Continue(count)) {
        for (int i = 0; i < count && !stop; ++i) {
            Collect(slice);
            if (!Continue(count - i - 1)) break;
        }
        Continue(0);
    }
    socket.Close();
    return !abandoned;
}

// --- nmsDiscovery ---------------------------------------------------------------------------------

namespace {

// The datagram side of a discovery run: replies go to the run's parser.
class RunQuery : public nmsDiscoveryQuery {
public:
    explicit RunQuery(nmsDiscovery& d) : d_(d) {}
    bool OnReply(const btkSocketAddress& from, const uint8_t* bytes, int count) override {
        d_.ParseReply(from, bytes, count);
        // ParseReply sets the run's stop flag when OnAnswer refuses an answer; returning it from
        // here is what ends the query's sending and collecting.
        return !d_.stop;
    }

private:
    nmsDiscovery& d_;
};

using Fields = std::map<std::string, std::string>;

// True when the message holds every one of the fields.
bool Required(const Fields& f, std::initializer_list<const char*> names) {
    return std::all_of(names.begin(), names.end(), [&](const char* n) { return f.count(n) != 0; });
}

} // namespace

nmsDiscovery::nmsDiscovery() = default;
nmsDiscovery::~nmsDiscovery() = default;

bool nmsDiscovery::OnAnswer(nmsServiceAnswer&) {
    return true;
}

// A reply is a row of blocks: a tag, then pairs of name and value, closed by an empty name. The
// tag NMSACK_MLOAD followed by CPULoad, 0.25, DiskLoad, 3, SwapLoad, 1 and an empty text sets a
// CPU load of 25 percent. Blocks with another tag, or lacking a required field, are passed over.
void nmsDiscovery::ParseReply(const btkSocketAddress& from, const uint8_t* bytes, int count) {
    auto a = std::make_unique<nmsServiceAnswer>();
    bool machine = false, load = false, info = false;
    size_t at = 0;
    const size_t n = count > 0 ? size_t(count) : 0;
    // The next NUL-terminated text; false when it runs past the end.
    auto text = [&](std::string& out) {
        const uint8_t* begin = bytes + at;
        const uint8_t* nul = std::find(begin, bytes + n, uint8_t(0));
        // The position moves only when a terminated text was found, so it never passes the end of
        // the bytes.
        if (nul == bytes + n) return false;
        out.assign(reinterpret_cast<const char*>(begin), size_t(nul - begin));
        at = size_t(nul - bytes) + 1;
        return true;
    };
    while (at < n) {
        std::string tag;
        if (!text(tag)) break;
        Fields f;
        // A block cut off in the middle is still evaluated with the pairs that arrived whole; the
        // flag then ends the parse after it.
        bool broken = false;
        for (;;) {
            std::string name, value;
            if (!text(name)) {
                broken = true;
                break;
            }
            if (name.empty()) break;
            if (!text(value)) {
                broken = true;
                break;
            }
            f[name] = value;
        }
        if (tag == "NMSACK_MINFO" &&
            Required(f, {"PlatformType", "NProcessors", "IPAddress", "MachineName"})) {
            a->PlatformType = f["PlatformType"].c_str();
            a->NProcessors = DecimalOf(f["NProcessors"].c_str());
            a->IPAddress = f["IPAddress"].c_str();
            a->MachineName = f["MachineName"].c_str();
            machine = true;
        } else if (tag == "NMSACK_MLOAD" && Required(f, {"CPULoad", "DiskLoad", "SwapLoad"})) {
            a->CPULoad = FractionOf(f["CPULoad"].c_str()) * 100.0;
            a->DiskLoad = DecimalOf(f["DiskLoad"].c_str());
            a->SwapLoad = DecimalOf(f["SwapLoad"].c_str());
            load = true;
        } else if (tag == "NMSACK_SINFO" &&
                   Required(f, {"ServiceId", "ServiceName", "ServiceVersion", "ServiceAppetite"})) {
            a->ServiceId = f["ServiceId"].c_str();
            a->ServiceName = f["ServiceName"].c_str();
            a->ServiceVersion = f["ServiceVersion"].c_str();
            a->ServiceAppetite = FractionOf(f["ServiceAppetite"].c_str());
            // The four fields that have members of their own are taken out, so that only the
            // additional ones reach the answer's map.
            for (const char* k : {"ServiceId", "ServiceName", "ServiceVersion", "ServiceAppetite"})
                f.erase(k);
            a->fields.insert(f.begin(), f.end());
            info = true;
        }
        if (broken) break;
    }
    a->address = btkSocketAddressToText(from);
    // A complete answer goes to OnAnswer while the collection is still running, so a refusal can
    // end the discovery early. An incomplete one is shown to it only after Run has completed it.
    if (machine && load && info) {
        if (OnAnswer(*a))
            answers.push_back(std::move(a));
        else
            stop = true;
        return;
    }
    // Completed later over TCP from the sender.
    a->MachineName = "";
    a->IPAddress = a->address;
    answers.push_back(std::move(a));
}

// A false result can still leave answers in the list, namely those that came in before sending was
// abandoned.
bool nmsDiscovery::Run(btkAddressSource& targets, const char* name) {
    if (name) service = name;
    answers.clear();
    RunQuery query(*this);
    if (!query.Send(targets, kQueryPayload, int(sizeof kQueryPayload), waitMs, service.Text())) return false;
    for (auto it = answers.begin(); it != answers.end();) {
        nmsServiceAnswer& a = **it;
        // ParseReply empties the machine name of an incomplete answer, and that is the mark tested
        // here; complete answers are left as they are.
        if (!a.MachineName.IsEmpty()) {
            ++it;
            continue;
        }
        nmsServiceAnswer got;
        nmsError error;
        nmsServerProxy proxy(a.address.Text());
        // Once the run is stopped, the incomplete answers still ahead are removed without asking
        // their senders.
        if (stop || !proxy.MachineInfo(service.Text(), got, error)) {
            it = answers.erase(it);
            continue;
        }
        // The sender stays the address: the reply's own address is only reported.
        got.address = a.address;
        // MachineInfo does not fill the map of additional fields, so those from the datagram are
        // carried over before the answer is replaced.
        got.fields = a.fields;
        a = got;
        if (!OnAnswer(a)) stop = true;
        ++it;
    }
    return true;
}

bool nmsSingleTarget::Start() {
    given_ = false;
    return true;
}

// The address is handed out once and then false ends the target loop; Start has to be called again
// before another round.
bool nmsSingleTarget::NextDottedName(btkString& out) {
    if (given_) return false;
    given_ = true;
    out = dotted_;
    return true;
}

// An empty domain counts as none. If the local domain is unknown too, the discovery is not touched
// and keeps its earlier answers.
bool nmsDiscoverByDomain(nmsDiscovery& discovery, const char* service, const char* domain) {
    btkString d;
    if (domain && *domain)
        d = domain;
    else if (!btkGetLocalDomain(d))
        return false;
    btkDNSResolver resolver(d.Text());
    return discovery.Run(resolver, service);
}
