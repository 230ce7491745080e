/// \file
/// The resolver that lists the hosts of a DNS domain: it asks the machine's configured name servers
/// which servers are authoritative for the domain, keeps those that answer, and reads the domain's
/// zone from one of them by a zone transfer, handing out the address of every host record.
///
/// The name servers come from the resolver configuration (/etc/resolv.conf, or the file set with
/// `btkDNSSetResolverConfig`); every query goes to the DNS port (53, or the one set with
/// `btkDNSSetServerPort`). Replies are accepted only from an address and port that was asked, and
/// each query carries a fresh random identifier. A zone transfer may pack any number of records into
/// one message: every answer of every message is read, until the domain's SOA record comes again
/// (names compared without regard to ASCII case or a final "."). The address 127.0.0.1 is never
/// handed out by `btkDNSResolver`.
#pragma once

#include "vbase/export.h"
#include "vbase/net/btkDNSMessage.h"
#include "vbase/net/btkSocket.h"
#include "vbase/toolkit/btkString.h"

#include <vector>

/// A source of IPv4 socket addresses, handed out one at a time.
class VB_API btkAddressSource {
public:
    virtual ~btkAddressSource();
    virtual bool Start() = 0;
    /// The next address: from `NextAddress`, else from the next dotted name, else from the next host
    /// name resolved by the system; false when all three are exhausted.
    virtual bool Next(btkSocketAddress& out);
    virtual void Finish() = 0;
    virtual bool NextHostName(btkString&) { return false; }
    virtual bool NextDottedName(btkString&) { return false; }
    virtual bool NextAddress(btkSocketAddress&) { return false; }
};

/// The state of one zone transfer: the connection, the domain and the message being read.
class VB_API btkDNSZoneReader {
public:
    btkDNSZoneReader() = default;
    ~btkDNSZoneReader();
    btkDNSZoneReader(const btkDNSZoneReader&) = delete;
    btkDNSZoneReader& operator=(const btkDNSZoneReader&) = delete;

    /// Frees the message and closes the connection.
    void Finish();

    btkStreamSocket socket;
    btkString domain;
    btkDNSMessage* message = nullptr; ///< null when no transfer runs
    btkDNSCursor next;                ///< the next answer of the message
    uint32_t answersLeft = 0;         ///< answers of the message not read yet
    bool ended = false;               ///< the zone's end was seen (or the transfer broke)
};

/// Lists the hosts of one domain.
class VB_API btkDNSResolver : public btkAddressSource {
public:
    explicit btkDNSResolver(const char* domain);
    ~btkDNSResolver() override;

    /// Starts the zone transfer (the server search waits up to 10 seconds).
    bool Start() override;
    /// The next host address of the zone other than 127.0.0.1.
    bool NextAddress(btkSocketAddress& out) override;
    /// The same with the host record's name.
    bool NextHost(btkSocketAddress& out, btkString& name);
    void Finish() override;

    const btkString& Domain() const { return domain_; }

private:
    btkString domain_;
    btkDNSZoneReader reader_;
    btkSocketAddress own_;
};

/// The addresses of the domain's name servers, asked of the configured name servers by datagram. True
/// when a reply gave servers and all its additional records could be read.
VB_API bool btkFindDomainServers(const char* domain, std::vector<btkSocketAddress>& out,
                                 const btkTimeVal& timeout);
/// Keeps the servers of the list that answer a query for the domain (in the order of their replies;
/// a server that answers twice is listed twice). True when at least one answered.
VB_API bool btkProbeDNSServers(const char* domain, std::vector<btkSocketAddress>& list,
                               const btkTimeVal& timeout);
/// Finds and probes the domain's servers, then starts a zone transfer from the first that begins it
/// with the domain's SOA record. False when a transfer runs already or no server begins one.
VB_API bool btkStartZoneTransfer(btkDNSZoneReader& reader, const char* domain, const btkTimeVal& timeout);
/// The next host address of the zone, and its record's name when asked; false at the zone's end.
VB_API bool btkNextZoneAddress(btkDNSZoneReader& reader, btkSocketAddress& out, btkString* name);

VB_BEGIN_C
/// The resolver configuration file the name servers are read from; null or empty: the machine's
/// (/etc/resolv.conf, through the TCP/IP settings).
VB_API void btkDNSSetResolverConfig(const char* path);
/// The port DNS queries go to; 0: 53.
VB_API void btkDNSSetServerPort(int port);
VB_API int btkDNSServerPort(void);
VB_END_C
