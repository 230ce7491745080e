// The "bnfs" location: the driver, its files, its listings and the root listing of servers.
#include "vbase/net/unibnfs.h"

#include "net/BNFSConnectionPool.h"
#include "net/nmsClient.h"
#include "net/unibnfsLocation.h"

#include "toolkit/wstostr_internal.h"
#include "vbase/net/BNFSConnection.h"
#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkPath.h"
#include "vbase/unifiles/uniStatHandle.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const char kServiceName[] = "bnfsd";

// Created by the first registration, shared by later ones and deleted by unibnfs_Unload; outside
// that span Instance() returns null.
unibnfslocation* g_location = nullptr;
std::vector<int>* g_ids = nullptr; // every registration of the location, made with the first
// Guards g_servers. unibnfs_Load creates it, so that has to run before the first root listing.
thrRecursiveMutex* g_rootLock = nullptr;

// Gives a pooled connection back when it goes out of scope.
class Use {
public:
    explicit Use(BNFSConnection* c) : c_(c) {}
    // This also runs with a null pointer after a failed open, so BNFSConnection::Close has to
    // accept null.
    ~Use() { BNFSConnection::Close(c_); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    explicit operator bool() const { return c_ != nullptr; }
    BNFSConnection* operator->() const { return c_; }

private:
    BNFSConnection* c_;
};

// The request of a location operation on the rest's server: false when no connection.
template <class F> bool OnServer(unibnfslocation& l, const char* rest, F request) {
    btkString path;
    // The connection is held until the request has returned and is then given back on every path.
    // The error code is dropped, so callers cannot tell a refused request from a missing
    // connection.
    Use c(l.Connect(rest, path));
    bnfsError ignored = 0;
    return c && request(*c.operator->(), path.Text(), ignored);
}

} // namespace

// --- unibnfslocation ------------------------------------------------------------------------------

unibnfslocation::unibnfslocation() : unilocation("bnfs") {}

unibnfslocation::~unibnfslocation() = default;

unibnfslocation* unibnfslocation::Instance() {
    return g_location;
}

// A path without a host yields null, so file and directory operations fail on the root, which can
// only be listed. A port of -1 stays when the path names none. The caller has to give the
// connection back with BNFSConnection::Close.
BNFSConnection* unibnfslocation::Connect(const char* rest, btkString& serverPath) {
    btkString host, user, password;
    int port = -1;
    if (!rest || !uni_split_url(rest, host, port, user, password, serverPath) || host.IsEmpty())
        return nullptr;
    bnfsError ignored = 0;
    return BNFSConnection::Open(ignored, host.Text(), port);
}

unibnfsfile* unibnfslocation::NewFile() {
    return new unibnfsfile(this);
}

unibnfsdir* unibnfslocation::NewDir() {
    return new unibnfsdir(this);
}

// The result has two slashes after the location's name in either case: "//srv/a" is appended as it
// stands, while "/a" gets one slash more and ends in "//a". Anything not starting with a slash is
// refused.
bool unibnfslocation::MakeURL(const char* rest, btkString& url) {
    if (!rest || rest[0] != '/') return false;
    url = name;
    if (std::strncmp(rest, "//", 2) != 0) url += "/";
    url += rest;
    return true;
}

// The caller owns the returned file. An object that could not be opened is deleted here, so null
// leaves nothing to release.
unifile* unibnfslocation::OpenFile(const char* rest, int mode) {
    unibnfsfile* f = NewFile();
    if (f->Open(rest, mode)) return f;
    delete f;
    return nullptr;
}

unidir* unibnfslocation::OpenDir(const char* rest, const char* pattern, int) {
    unibnfsdir* d = NewDir();
    if (d->Open(rest, pattern)) return d;
    delete d;
    return nullptr;
}

// False means either that the path is not a directory or that the server could not be asked.
bool unibnfslocation::IsDir(const char* rest) {
    return OnServer(*this, rest,
                    [](BNFSConnection& c, const char* p, bnfsError& e) { return c.IsDir(p, e); });
}

bool unibnfslocation::DirCreate(const char* rest, int flag) {
    return OnServer(*this, rest,
                    [&](BNFSConnection& c, const char* p, bnfsError& e) { return c.DirCreate(p, flag, e); });
}

// The old path is reduced to the part on the server, but the new name is sent exactly as given,
// with null as empty text.
bool unibnfslocation::DirRename(const char* rest, const char* newName, int flag) {
    return OnServer(*this, rest, [&](BNFSConnection& c, const char* p, bnfsError& e) {
        return c.DirRename(p, newName ? newName : "", flag, e);
    });
}

bool unibnfslocation::DirRemove(const char* rest, int flag) {
    return OnServer(*this, rest,
                    [&](BNFSConnection& c, const char* p, bnfsError& e) { return c.DirRemove(p, flag, e); });
}

bool unibnfslocation::DelFile(const char* rest, int flag) {
    return OnServer(*this, rest,
                    [&](BNFSConnection& c, const char* p, bnfsError& e) { return c.DelFile(p, flag, e); });
}

bool unibnfslocation::Access(const char* rest, int mode) {
    return OnServer(*this, rest,
                    [&](BNFSConnection& c, const char* p, bnfsError& e) { return c.Access(p, mode, e); });
}

bool unibnfslocation::FileGetTimes(const char* rest, btkTime& t1, btkTime& t2, btkTime& t3) {
    return OnServer(*this, rest, [&](BNFSConnection& c, const char* p, bnfsError& e) {
        return c.FileGetTimes(p, t1, t2, t3, e);
    });
}

bool unibnfslocation::FileGetSize(const char* rest, int& size) {
    return OnServer(*this, rest, [&](BNFSConnection& c, const char* p, bnfsError& e) {
        return c.FileGetSize(p, size, e);
    });
}

bool unibnfslocation::DirAllowedDispModes() {
    return true;
}

bool unibnfslocation::GetFileVersion(const char* rest, int mode, int& version, btkString& n) {
    return OnServer(*this, rest, [&](BNFSConnection& c, const char* p, bnfsError& e) {
        return c.GetFileVersion(p, mode, version, n, e);
    });
}

bool unibnfslocation::SetContentHints(const char* rest, uniContentHints* hints) {
    // Checked before connecting, because the model's name is read from the hints on the next step.
    if (!hints) return false;
    // The request carries the model's name as text of the current language and the two integers.
    const std::string name = hints->modelName ? wstostr_string(hints->modelName, std::wcslen(hints->modelName)) : "";
    return OnServer(*this, rest, [&](BNFSConnection& c, const char* p, bnfsError& e) {
        return c.SetContentHints(p, name.c_str(), hints->dependency, hints->retrievalMode, e);
    });
}

bool unibnfslocation::ReleaseContentHints(const char* rest) {
    return OnServer(*this, rest, [](BNFSConnection& c, const char* p, bnfsError& e) {
        return c.ReleaseContentHints(p, e);
    });
}

// Nothing is asked of the server beyond the connection: when there is one, the results are emptied
// and the call succeeds; without one they keep their contents.
bool unibnfslocation::GetNeutralData(const char* rest, uniPtrArray, uniPtrArray& results) {
    return OnServer(*this, rest, [&](BNFSConnection&, const char*, bnfsError&) {
        results.RemoveAt(0, results.Count());
        return true;
    });
}

// The data is not sent; the result tells only whether a connection to the server could be had.
bool unibnfslocation::PutNeutralData(const char* rest, uniPtrArray) {
    return OnServer(*this, rest, [](BNFSConnection&, const char*, bnfsError&) { return true; });
}

bool unibnfslocation::LibSearch(const char* rest, const char* first, const char* second, btkString& found) {
    // The answer goes into a local string first, so the caller's text is unchanged when the search
    // fails.
    btkString answer;
    if (!OnServer(*this, rest, [&](BNFSConnection& c, const char* p, bnfsError& e) {
            return c.LibSearch(p, first ? first : "", second ? second : "", answer, e);
        }))
        return false;
    // OnServer passes on only the path part, so host and port are split off again here. The result
    // needs no test, since the same text was already split successfully when connecting.
    btkString host, user, password, serverPath;
    int port = -1;
    uni_split_url(rest, host, port, user, password, serverPath);
    // A port that was looked up is left out, so that the path looks it up again.
    btkString path = "//" + host;
    // For "//srv:7001/lib" and the answer "/lib/a" the path becomes "//srv:7001/lib/a"; without a
    // port in the request it is "//srv/lib/a". A user and password from the request do not appear
    // in it.
    if (port != -1) path += ":" + btkString::FromInt(port);
    path += answer;
    return MakeURL(path.Text(), found);
}

bool unibnfslocation::GetPropertiesURL(const char* rest, btkString& url) {
    return OnServer(*this, rest, [&](BNFSConnection& c, const char* p, bnfsError& e) {
        return c.GetPropertiesURL(p, url, e);
    });
}

// --- unibnfsfile ----------------------------------------------------------------------------------

unibnfsfile::unibnfsfile(unibnfslocation* location) : location_(location) {}

unibnfsfile::~unibnfsfile() {
    // Closing has to happen in this destructor: once the base's destructor runs, virtual calls no
    // longer reach this class's DoClose, and the server's handle and the connection would not be
    // released.
    Close();
}

// The handle belongs to the connection it was opened on, so the file keeps that connection until
// DoClose. The members are set only after the server has opened the file.
bool unibnfsfile::Open(const char* rest, int mode) {
    btkString path;
    BNFSConnection* c = location_->Connect(rest, path);
    if (!c) return false;
    bnfsError ignored = 0;
    int handle = -1;
    if (!c->OpenFile(handle, path.Text(), true, mode, ignored)) {
        // No member holds the connection yet, so DoClose would not return it; it has to be given
        // back here.
        BNFSConnection::Close(c);
        return false;
    }
    connection_ = c;
    handle_ = handle;
    // The name may be printed (access statistics): it never holds the password.
    SetOpened(uni_printable_path(rest).Text(), mode);
    return true;
}

bool unibnfsfile::Read(void* buffer, unsigned size, unsigned& count) {
    if (!connection_) return false;
    bnfsError ignored = 0;
    int got = 0;
    // One request moves at most a 32-bit count; a shorter read is a read.
    int n = size > unsigned(INT_MAX) ? INT_MAX : int(size);
    if (!connection_->ReadFile(handle_, 1, 0, buffer, n, got, ignored)) return false;
    // The count is written only on success, so after a false result the caller's value is the old
    // one.
    count = unsigned(got);
    return true;
}

bool unibnfsfile::Peek(void* buffer, unsigned size, unsigned& count) {
    if (!connection_) return false;
    bnfsError ignored = 0;
    int got = 0;
    // The same limit as in Read: a larger request is shortened, and the caller sees by the count
    // how much came.
    int n = size > unsigned(INT_MAX) ? INT_MAX : int(size);
    if (!connection_->PeekFile(handle_, 1, 0, buffer, n, got, ignored)) return false;
    count = unsigned(got);
    return true;
}

bool unibnfsfile::Write(const void* buffer, unsigned size) {
    bnfsError ignored = 0;
    // A size beyond the limit is refused and not shortened as in Read, because the bool result
    // could not tell the caller that only a part was written.
    return connection_ && size <= unsigned(INT_MAX) &&
           connection_->WriteFile(handle_, 1, 0, buffer, int(size), ignored);
}

bool unibnfsfile::GetPos(long& position) {
    bnfsError ignored = 0;
    return connection_ && connection_->GetPos(handle_, position, ignored);
}

bool unibnfsfile::SetPos(long position) {
    // -1 is a special value, sent as whence 2 with offset 0. Every other position, negative ones
    // included, goes on unchanged with whence 0.
    return position == -1 ? SetOff(2, 0) : SetOff(0, position);
}

bool unibnfsfile::SetOff(int whence, long offset) {
    bnfsError ignored = 0;
    return connection_ && connection_->SetOff(handle_, whence, offset, ignored);
}

void unibnfsfile::DoClose() {
    if (connection_) {
        bnfsError ignored = 0;
        // The server's handle has to be closed before the connection is given back, since
        // afterwards another user may hold it. The result is ignored because the file counts as
        // closed either way.
        connection_->CloseFile(handle_, ignored);
        BNFSConnection::Close(connection_);
        // Clearing the pointer makes a second close skip the server part, and makes later reads
        // and writes return false.
        connection_ = nullptr;
        handle_ = -1;
    }
    unifile::DoClose();
}

// --- unibnfsdir -----------------------------------------------------------------------------------

unibnfsdir::unibnfsdir(unibnfslocation* location) : location_(location) {}

unibnfsdir::~unibnfsdir() {
    // Called here for the same reason as in the file's destructor: the object still has its full
    // type.
    Close();
}

bool unibnfsdir::Open(const char* rest, const char* pattern) {
    btkString host, user, password, serverPath;
    int port = -1;
    // Unlike unibnfslocation::Connect, an empty host is no failure here, as it selects the root
    // listing.
    if (!rest || !uni_split_url(rest, host, port, user, password, serverPath)) return false;
    // The listing is marked as opened before the entries are added, and a failure below has to
    // undo that with Close.
    SetOpened(uni_printable_path(rest).Text(), pattern, 0);
    bool ok = host.IsEmpty() ? unibnfs_RootListing(*this) : ServerListing(rest);
    if (!ok) Close();
    return ok;
}

bool unibnfsdir::ServerListing(const char* rest) {
    btkPathList list;
    if (!OnServer(*location_, rest,
                  [&](BNFSConnection& c, const char* p, bnfsError& e) { return c.ListDir(p, list, e); }))
        return false;
    // The list is complete and the connection already given back when the entries are added.
    for (uint32_t i = 0; i < list.Count(); ++i) {
        btkPath& path = list.At(i);
        btkString leaf = path.GetName();
        if (leaf == "*")
            AddDir(path.GetParent().GetName().Text());
        else
            AddFile(leaf.Text());
    }
    return true;
}

// --- the root listing -----------------------------------------------------------------------------

namespace {

// What the root shows and where it came from, kept from one root listing to the next.
struct ServerList {
    bool found = false;
    std::vector<std::string> names; // sorted in byte order, no duplicates
    // True when serverName names a server that answered. After a domain listing it is false,
    // because serverName then holds localName, which is no server to connect to.
    bool haveLastServer = false;
    btkString serverName;
    // Filled by the first DomainListing and kept from then on. Broadcast passes over a server that
    // reports this name; while it is empty, that excludes no named server.
    btkString localName;
    btkString hostName;

    // The binary search needs sorted names. DomainListing, the one caller, starts from a cleared
    // list and adds through this method alone, which keeps the order.
    void Insert(const char* n) {
        auto at = std::lower_bound(names.begin(), names.end(), n);
        if (at == names.end() || *at != n) names.insert(at, n);
    }
    // The three strings are kept on purpose: unibnfs_RootListing passes serverName's own text to
    // TryServer, which resets first and connects with that text afterwards.
    void Reset() {
        names.clear();
        found = haveLastServer = false;
    }
};

ServerList* g_servers = nullptr;

// The 'L' listing of one server whose port the name service gives.
bool ListOf(const char* host, btkString& serverName, std::vector<std::string>& names) {
    bnfsError ignored = 0;
    // The port -1 leaves finding the server's port to the connection.
    Use c(BNFSConnection::Open(ignored, host, -1));
    if (!c) return false;
    btkStringArray set;
    if (!c->ListServers(set, serverName, ignored)) return false;
    // The old names are dropped only after the server has answered, so a failed request leaves the
    // list as it was.
    names.clear();
    for (uint32_t i = 0; i < set.Count(); ++i)
        names.push_back(set[i].Text());
    return true;
}

bool TryServer(ServerList& l, const char* host) {
    l.Reset();
    l.found = ListOf(host, l.serverName, l.names);
    l.haveLastServer = l.found;
    return l.found;
}

// Fails without any connection attempt when the machine's own name is unknown.
bool TryLocalHost(ServerList& l) {
    btkString host;
    return btkGetHostName(host) && TryServer(l, host.Text());
}

// The second address, the multicast group of all hosts, is tried only when the broadcast brought
// no usable server. Each attempt may take the discovery's full wait, 2 seconds by default.
bool Broadcast(ServerList& l) {
    for (const char* target : {"255.255.255.255", "224.0.0.1"}) {
        nmsDiscovery discovery;
        nmsSingleTarget targets(target);
        if (!discovery.Run(targets, kServiceName)) continue;
        for (const auto& answer : discovery.answers) {
            l.Reset();
            // The sender's address: the one a reply claims for itself is not connected to.
            btkString serverName;
            // The names are read straight into the shared list, so an answer rejected for its
            // server name has to be wiped by the Reset below. The server's name goes to a local
            // variable and is taken over only on acceptance.
            if (ListOf(answer->address.Text(), serverName, l.names) && serverName != l.localName) {
                l.serverName = serverName;
                l.found = l.haveLastServer = true;
                return true;
            }
            l.Reset();
        }
    }
    return false;
}

bool DomainListing(ServerList& l) {
    // Worked out once and then reused: host "ws1" gives "ws1.", and when the host name is unknown,
    // domain "lab" gives ".lab".
    if (l.localName.IsEmpty()) {
        btkString domain;
        if (btkGetHostName(l.hostName))
            l.localName = l.hostName + ".";
        else if (btkGetLocalDomain(domain))
            l.localName = "." + domain;
        else
            return false;
    }
    l.Reset();
    nmsDiscovery discovery;
    // Found means that the discovery ran, not that anyone answered, so the root can be shown
    // successfully with no servers in it.
    l.found = nmsDiscoverByDomain(discovery, kServiceName, nullptr);
    if (l.found) {
        // Here the entries are the senders' addresses and not names reported by a server. Insert
        // merges several answers from the same address into one entry.
        for (const auto& answer : discovery.answers)
            l.Insert(answer->address.Text());
        l.serverName = l.localName;
    }
    return l.found;
}

} // namespace

bool unibnfs_RootListing(uniListDir& listing) {
    // The lock is held through all connection attempts and discoveries, so a second root listing
    // waits until the first has finished.
    thrStaticMutexLocker locker(g_rootLock);
    bool ok;
    // The first listing asks the local host. Later ones ask the server that answered last, or
    // repeat the domain discovery when there is none.
    if (!g_servers) {
        g_servers = new ServerList;
        ok = TryLocalHost(*g_servers);
    } else {
        ok = g_servers->haveLastServer ? TryServer(*g_servers, g_servers->serverName.Text())
                                       : DomainListing(*g_servers);
    }
    // The alternatives run in this order and stop at the first success, so the slower discoveries
    // come into play only when the local host has no server to offer.
    if (!ok) ok = TryLocalHost(*g_servers) || Broadcast(*g_servers) || DomainListing(*g_servers);
    if (!ok) return false;
    // The listing is touched only once there is something to show; on failure it stays as the
    // caller passed it.
    listing.SetOpened("/", nullptr, 0);
    for (const std::string& n : g_servers->names)
        listing.AddDir(n.c_str());
    return true;
}

// --- registration, load and unload ----------------------------------------------------------------

extern "C" int uni_register_bnfs_location(void) {
    BNFSConnection::CacheEnable(true);
    // Repeated registrations share one location object, but each gets its own id, which is
    // recorded so that unibnfs_Unload can withdraw them all.
    if (!g_location) g_location = new unibnfslocation;
    int id = unilocation::Register(g_location);
    if (!g_ids) g_ids = new std::vector<int>;
    g_ids->push_back(id);
    return id;
}

// Calling this again keeps the existing lock, so a listing that holds it is not disturbed.
void unibnfs_Load() {
    if (!g_rootLock) g_rootLock = new thrRecursiveMutex;
}

void unibnfs_Unload() {
    // No root listing may be running or start from here on, since both the lock and the list it
    // guards are deleted.
    delete g_rootLock;
    g_rootLock = nullptr;
    delete g_servers;
    g_servers = nullptr;
    if (g_ids) {
        // The registrations are withdrawn before the location is deleted; otherwise the registry
        // would still refer to a destroyed object.
        for (int id : *g_ids)
            unilocation::Unregister(id);
        delete g_ids;
        g_ids = nullptr;
    }
    delete g_location;
    // With all the globals back to null, loading and registering can start afresh after an unload.
    g_location = nullptr;
}
