// The client of the name service: port look-ups of named services on a name server over TCP, and
// discovery of the machines that offer a service by a datagram sent to broadcast, multicast or
// every host of a DNS domain. The name servers and responders are other programs; this side sends
// what they expect and accepts only what fits the formats.
//
// Discovery answers are taken only when they echo the query's tag, and the address an answer is
// reached at is always the one its datagram came from: the address a responder reports about
// itself is kept as a field and never connected to.
#pragma once

#include "vbase/net/btkDNSResolver.h"
#include "vbase/net/btkSocket.h"
#include "vbase/net/btkSocketStream.h"
#include "vbase/toolkit/btkString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// The name service's port when `QMVNMSPORT` gives none.
constexpr int kNmsDefaultPort = 1239;
/// The owner id that stands for the current process.
constexpr int32_t kNmsOwnerSelf = -7353;
/// The largest discovery datagram, sent or received.
constexpr int kNmsMaxDatagram = 16384;

/// The name service's port: `QMVNMSPORT` read as a decimal number (leading blanks and a sign
/// allowed), used when it lies in 1..65535; otherwise 1239.
int nmsServicePort();

/// Named text fields, sorted by name in byte order, and an owner id.
class nmsRecord {
public:
    /// -7353 stores the current process id.
    explicit nmsRecord(int32_t owner = 0);

    void Set(const char* name, const char* value);
    /// The value of the field, or null.
    const std::string* Get(const char* name) const;
    void Clear() { fields_.clear(); }

    /// The TCP form: owner, count, then per field its name's length, the name, its value's length,
    /// the value.
    void Write(btkODataStream& s) const;
    /// Reads the TCP form; a failed read leaves the record empty.
    bool Read(btkIDataStream& s);

    int32_t owner;
    const std::map<std::string, std::string>& Fields() const { return fields_; }

private:
    std::map<std::string, std::string> fields_;
};

/// A failed request to a name server.
struct nmsError {
    btkString host;
    int32_t port = 0;
    /// The status byte the server sent, the request's own code when no status came, or 2 when the
    /// connection could not be made or broke.
    int32_t code = 0;
};

/// One instance of a service found by discovery.
struct nmsServiceAnswer {
    /// Where the answer is reached: the datagram's sender (or the name server asked).
    btkString address;
    btkString ServiceId;
    btkString ServiceName;
    btkString ServiceVersion;
    double ServiceAppetite = 0;
    btkString PlatformType;
    /// The address the responder reports for itself.
    btkString IPAddress;
    int32_t NProcessors = 0;
    btkString MachineName;
    double CPULoad = 0; ///< percent
    int32_t DiskLoad = 0;
    int32_t SwapLoad = 0;
    int32_t MachineExtra = 0;
    /// The service information's other fields.
    std::map<std::string, std::string> fields;
};

/// The name server on one host.
class nmsServerProxy {
public:
    /// Request codes.
    enum : uint8_t { kHello = 1, kQuery = 5, kMachineInfo = 16 };

    /// No host, or the local host's name: 127.0.0.1 with the local flag. Without a host and without
    /// a known local host name the proxy is not valid.
    explicit nmsServerProxy(const char* host);

    bool Valid() const { return valid_; }
    /// A stream connected to the name server (no session byte), or null.
    std::unique_ptr<btkSocketStream> Connect();

    bool Hello(nmsError& error);
    /// Sends the query record and reads the answer records (into the list when one is given).
    bool Query(const nmsRecord& query, std::vector<nmsRecord>* answers, nmsError& error);
    /// Asks for the machine and service information of the service; the answer's address becomes
    /// the proxy's host.
    bool MachineInfo(const char* service, nmsServiceAnswer& answer, nmsError& error);

    int32_t port;
    btkString host;
    bool local = false;

private:
    /// Connects and writes the request's five bytes; null (error code 2) when no connection.
    std::unique_ptr<btkSocketStream> Begin(uint8_t code, nmsError& error);
    /// Reads the status byte: true for 0; else the error's code.
    bool Status(btkSocketStream& s, uint8_t code, nmsError& error);
    void Fail(nmsError& error, int32_t code) const;

    bool valid_ = true;
};

/// A service name and the host of the name server to ask (empty: the local one).
class nmsServiceLocator {
public:
    nmsServiceLocator(const char* service, const char* host);
    /// The host and port of the first answer record with a port in 1..65535.
    bool LookupPort(btkHostAddress& out);

    btkString service;
    btkString host;
};

/// The port of a service through the name server on the host (null: the local one).
bool nmsLookupServicePort(const char* service, const char* host, btkHostAddress& out);

/// The datagram side of a discovery: sends the query to every target and collects the replies
/// that carry the service's name and the query's tag.
class nmsDiscoveryQuery {
public:
    nmsDiscoveryQuery();
    virtual ~nmsDiscoveryQuery();
    nmsDiscoveryQuery(const nmsDiscoveryQuery&) = delete;
    nmsDiscoveryQuery& operator=(const nmsDiscoveryQuery&) = delete;

    /// A reply's bytes after the service name and the tag; false stops the collection.
    virtual bool OnReply(const btkSocketAddress& from, const uint8_t* bytes, int count) = 0;
    /// Asked before each wait slice with the slices left, and with 0 at the end.
    virtual bool Continue(int slicesLeft);

    /// Sends "service\0tag\0payload" to every target on the name-service port, then collects
    /// replies for the wait. False when the datagram cannot be made or sent for lack of buffers.
    bool Send(btkAddressSource& targets, const void* payload, int length, int waitMs, const char* service);

    int32_t port;
    bool stop = false;
    btkDatagramSocket socket;
    btkString tag;
    btkString service;
    int slices = 1;

protected:
    /// One send of the datagram; the socket records the error of a failure.
    virtual bool SendOnce(const btkSocketAddress& to, const void* bytes, int n);
    /// Collects replies for the milliseconds.
    void Collect(int ms);
};

/// A discovery run and its answers.
class nmsDiscovery {
public:
    nmsDiscovery();
    virtual ~nmsDiscovery();
    nmsDiscovery(const nmsDiscovery&) = delete;
    nmsDiscovery& operator=(const nmsDiscovery&) = delete;

    /// Decides on a complete answer: true keeps it, false drops it and stops the discovery.
    virtual bool OnAnswer(nmsServiceAnswer& answer);

    /// Discovers the service (null: the one stored) over the targets with a wait of 2 seconds,
    /// then completes every answer that lacks its machine information over TCP from its sender.
    bool Run(btkAddressSource& targets, const char* service);

    /// Parses one reply into an answer; public for the tests.
    void ParseReply(const btkSocketAddress& from, const uint8_t* bytes, int count);

    std::vector<std::unique_ptr<nmsServiceAnswer>> answers;
    btkString service;
    bool stop = false;
    /// The wait for replies in milliseconds.
    int waitMs = 2000;
};

/// One target address of a discovery, given as dotted text, handed out once per start.
class nmsSingleTarget : public btkAddressSource {
public:
    explicit nmsSingleTarget(const char* dotted) : dotted_(dotted ? dotted : "") {}
    bool Start() override;
    bool NextDottedName(btkString& out) override;
    void Finish() override {}

private:
    btkString dotted_;
    bool given_ = false;
};

/// Discovers the service on every host of the domain's zone (null: the local DNS domain).
bool nmsDiscoverByDomain(nmsDiscovery& discovery, const char* service, const char* domain);
