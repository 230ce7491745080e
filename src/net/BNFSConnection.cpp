// The client end of a network file session: the request cycle, the requests and the pool.
#include "vbase/net/BNFSConnection.h"

#include "net/BNFSConnectionPool.h"
#include "net/bnfsWire.h"
#include "net/nmsClient.h"

#include "vbase/net/btkSocketStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Runs file requests over a socket stream, one request and one reply at a time, and shares
// connections through a pool keyed by host, port and service. Each request method hands its
// letter, a field writer and a reply reader to one cycle function, which holds the connection's
// lock and turns failures into error codes. A reply out of step closes the stream. Opening reuses
// a live pooled connection or makes a new one, and closing gives up one use and may delete the
// object. The pool's lock is created by the load function, which has to run before the pool is
// used.
const char kServiceName[] = "bnfsd";
const btkTimeVal kConnectTimeout(5, 0);

double WallSeconds() {
    btkTimeVal t;
    t.Now();
    return double(t.seconds) + double(t.microseconds) * 0.000001;
}

// Guards the list, the caching switch, the clock and the reply time-out below. It is recursive
// because IsAlive takes it again while Find or Close already holds it.
thrRecursiveMutex* g_poolLock = nullptr;
std::vector<BNFSConnection*>* g_pool = nullptr;
bool g_cache = false;
double (*g_clock)() = WallSeconds;
// Infinite until SetReplyTimeout changes it, so by default a request waits for its reply without
// limit.
btkTimeVal g_replyTimeout(btkTimeVal::kInfinite, 0);

// The report of a reply that does not fit its request.
void BadMessage(uint8_t tag) {
    std::fprintf(stderr, "BadMessage '%c'\n", char(tag));
    std::fflush(stderr);
}

bool ValidWhence(int whence) {
    return whence >= 0 && whence <= 2;
}

// What a reply reader found: the reply's fields (or a failed stream), or bytes that do not fit the
// request.
enum class Reply { kRead, kMalformed };

} // namespace

// --- the request cycle ----------------------------------------------------------------------------

struct BNFSConnection::Cycle {
    /// One request and its reply under the connection's lock: write the request character and its
    /// fields, flush, read the tag; 'N' carries the server's code, the expected tag is read by
    /// `read`, and any other tag is a malformed reply. A stream that failed gives 12 after a read
    /// time-out, else 2.
    template <class Write, class ReadReply>
    static bool Run(BNFSConnection& c, bnfsError& error, uint8_t request, uint8_t expected, Write write,
                    ReadReply read) {
        // Held from the request character to the last reply field, so that two threads on one
        // connection cannot mix their bytes or take each other's replies.
        thrMutexLocker locker(&c.lock_);
        btkSocketStream* s = c.stream_;
        if (!s) {
            error = kBnfsConnectionLost;
            return false;
        }
        *s << request;
        write(*s);
        *s << btkFlush;
        uint8_t tag = 0;
        *s >> tag;
        bool ok = false;
        if (*s) {
            if (tag == kBnfsReplyNo) {
                int32_t code = 0;
                *s >> code;
                // The code is passed on only when it arrived whole; a stream that failed inside it
                // falls through to the check after this block. A refusal leaves the stream open
                // and in step for the next request.
                if (*s) error = code;
            } else if (tag == expected) {
                if (read(*s) == Reply::kMalformed) {
                    c.Drop();
                    error = kBnfsConnectionLost;
                    return false;
                }
                // Readers answer kRead for a failed stream too, so success depends on the stream's
                // state after the last field.
                ok = bool(*s);
            } else {
                // A reply out of step with the request: the rest of the stream cannot be trusted.
                if (tag != 0) BadMessage(tag);
                c.Drop();
                if (tag != 0) error = kBnfsConnectionLost;
                return false;
            }
        }
        if (!*s) {
            // A time-out is reported only while the stream is still open; a closed one counts as a
            // lost connection even if it had timed out earlier.
            error = s->IsOpen() && s->TimedOut() ? kBnfsTimedOut : kBnfsConnectionLost;
            return false;
        }
        return ok;
    }
};

namespace {

auto NoFields = [](btkODataStream&) {};
auto NoReply = [](btkIDataStream&) { return Reply::kRead; };

} // namespace

// Takes ownership of the stream, which the destructor deletes. Null makes a new one for Connect to
// open.
BNFSConnection::BNFSConnection(btkSocketStream* stream) : stream_(stream ? stream : new btkSocketStream) {}

BNFSConnection::~BNFSConnection() {
    delete stream_;
}

const char* BNFSConnection::ServiceName() const {
    return kServiceName;
}

// Closes the stream but keeps the object, since the caller in the request cycle still holds a
// pointer to it; the destructor frees it.
void BNFSConnection::Drop() {
    if (stream_) stream_->Close();
}

// Affects later connects only: Connect copies the value into its channel, and connections already
// made keep theirs.
void BNFSConnection::SetReplyTimeout(const btkTimeVal& timeout) {
    thrStaticMutexLocker locker(g_poolLock);
    g_replyTimeout = timeout;
}

bool BNFSConnection::Connect(const char* host, int port) {
    btkHostAddress target(port, host);
    // Port -1 means that the port is looked up by service name, which may rewrite the target; any
    // other port is used as given.
    if (port == -1 && !nmsLookupServicePort(ServiceName(), host, target)) return false;
    if (!btkConnectSession(*stream_, target, kConnectTimeout)) return false;
    // Requests are small and each waits for its answer, so holding back short packets to merge
    // them would delay every cycle.
    stream_->GetSocket()->SetNoDelay(true);
    btkTimeVal t;
    {
        // Copies the shared value under the lock, which is released before the channel is set.
        thrStaticMutexLocker locker(g_poolLock);
        t = g_replyTimeout;
    }
    stream_->GetChannel()->SetTimeout(t.seconds, t.microseconds);
    return true;
}

// --- requests -------------------------------------------------------------------------------------

bool BNFSConnection::EndSession(bnfsError& error) {
    return Cycle::Run(*this, error, '.', kBnfsReplyYes, NoFields, NoReply);
}

bool BNFSConnection::ListServers(btkStringArray& names, btkString& serverName, bnfsError& error) {
    return Cycle::Run(*this, error, 'L', 'V', NoFields, [&](btkIDataStream& s) {
        int32_t count = 0;
        s >> serverName >> count;
        // The old names go once the first two fields have been attempted, so a failed call may
        // leave the list empty or partly filled.
        names.DestroyAll();
        for (int32_t i = 0; i < count && s; ++i) {
            btkString name;
            s >> name;
            if (!s) break;
            // Sorted in byte order; a name already present is replaced.
            uint32_t lo = 0, hi = names.Count();
            // Binary search for the place of the name. With a and c present, b first compares with
            // c (hi = 1), then with a (lo = 1), and is inserted at 1.
            while (lo < hi) {
                uint32_t mid = (lo + hi) / 2;
                int c = std::strcmp(names[mid].Text(), name.Text());
                if (c == 0) {
                    lo = hi = mid;
                    names[mid] = name;
                    break;
                }
                if (c < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            // After a replacement lo still points at the equal name, so this test also keeps it
            // from being inserted a second time.
            if (lo >= names.Count() || std::strcmp(names[lo].Text(), name.Text()) != 0)
                names.InsertAt(lo, &name, 1);
        }
        return Reply::kRead;
    });
}

bool BNFSConnection::ListDir(const char* path, btkPathList& list, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'D', 'F', [&](btkODataStream& s) { s << path; },
        [&](btkIDataStream& s) {
            int32_t count = 0;
            s >> count;
            // A failed count leaves the caller's list as it was; a failure further on leaves the
            // paths read so far, and the call returns false.
            if (!s) return Reply::kRead;
            list.Clear();
            for (int32_t i = 0; i < count; ++i) {
                btkString text;
                s >> text;
                if (!s) break;
                list.Append(btkPath(text));
            }
            return Reply::kRead;
        });
}

bool BNFSConnection::IsDir(const char* path, bnfsError& error) {
    return Cycle::Run(
        *this, error, '/', kBnfsReplyYes, [&](btkODataStream& s) { s << path; }, NoReply);
}

bool BNFSConnection::DirCreate(const char* path, int flags, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'M', kBnfsReplyYes,
        [&](btkODataStream& s) {
            // The two flag bits travel as separate characters, low before high, whatever other
            // bits the caller has set.
            s << path << bnfsWire::FlagChar(flags & bnfsWire::kDirFlagLow)
              << bnfsWire::FlagChar(flags & bnfsWire::kDirFlagHigh);
        },
        NoReply);
}

bool BNFSConnection::DirRename(const char* path, const char* newPath, int flags, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'Q', kBnfsReplyYes,
        [&](btkODataStream& s) {
            // Only the high flag bit is sent here; the low one in flags has no effect on a rename.
            s << path << newPath << bnfsWire::FlagChar(flags & bnfsWire::kDirFlagHigh);
        },
        NoReply);
}

bool BNFSConnection::DirRemove(const char* path, int flags, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'R', kBnfsReplyYes,
        [&](btkODataStream& s) {
            s << path << bnfsWire::FlagChar(flags & bnfsWire::kDirFlagLow)
              << bnfsWire::FlagChar(flags & bnfsWire::kDirFlagHigh);
        },
        NoReply);
}

bool BNFSConnection::DelFile(const char* path, int flags, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'v', kBnfsReplyYes,
        [&](btkODataStream& s) { s << path << bnfsWire::FlagChar(flags & bnfsWire::kDirFlagHigh); }, NoReply);
}

bool BNFSConnection::FileGetTimes(const char* path, btkTime& t1, btkTime& t2, btkTime& t3, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'm', '@', [&](btkODataStream& s) { s << path; },
        [&](btkIDataStream& s) {
            // The times are read straight into the caller's objects, without a temporary, so they
            // count as valid only when the call returns true.
            bnfsWire::ReadTime(s, t1);
            bnfsWire::ReadTime(s, t2);
            bnfsWire::ReadTime(s, t3);
            return Reply::kRead;
        });
}

namespace {

// A split value of a reply that must fit 32 bits; a pair outside that range is a malformed reply.
template <class T> Reply ReadSplitReply(btkIDataStream& s, uint8_t tag, T& out) {
    int64_t v = 0;
    bnfsWire::ReadSplit(s, v);
    // A broken stream is not a malformed reply: the cycle sees its state and chooses between
    // time-out and lost connection.
    if (!s) return Reply::kRead;
    // A size of 3000000000 is above 2147483647 and is refused rather than cut down, even where T
    // is a wider long. The cycle then closes the connection.
    if (!bnfsWire::FitsInt32(v)) {
        BadMessage(tag);
        return Reply::kMalformed;
    }
    out = T(v);
    return Reply::kRead;
}

} // namespace

bool BNFSConnection::FileGetSize(const char* path, int& size, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'Z', 'i', [&](btkODataStream& s) { s << path; },
        [&](btkIDataStream& s) { return ReadSplitReply(s, 'i', size); });
}

bool BNFSConnection::GetFileVersion(const char* path, int mode, int& version, btkString& name,
                                    bnfsError& error) {
    return Cycle::Run(
        *this, error, '*', '=', [&](btkODataStream& s) { s << path << int32_t(mode); },
        [&](btkIDataStream& s) {
            int32_t v = 0;
            btkString n;
            s >> v >> n;
            // Both results change together or not at all, so a reply cut off after the number
            // leaves the caller's values alone.
            if (s) {
                version = v;
                name = n;
            }
            return Reply::kRead;
        });
}

bool BNFSConnection::Access(const char* path, int mode, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'A', kBnfsReplyYes,
        [&](btkODataStream& s) {
            s << path;
            bnfsWire::WriteAccess(s, mode);
        },
        NoReply);
}

bool BNFSConnection::OpenFile(int& handle, const char* path, bool binary, int mode, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'o', 'I', [&](btkODataStream& s) { bnfsWire::WriteOpenRecord(s, path, binary, mode); },
        [&](btkIDataStream& s) {
            int32_t h = 0;
            s >> h;
            if (s) handle = h;
            return Reply::kRead;
        });
}

bool BNFSConnection::Transfer(uint8_t request, int handle, int whence, long offset, void* buffer, int count,
                              int& got, bnfsError& error) {
    // Checked before anything is sent, so a bad argument costs no round trip and leaves the
    // connection in step. A null buffer is accepted only with a count of 0.
    if (!ValidWhence(whence) || !bnfsWire::FitsInt32(offset) || count < 0 || (count > 0 && !buffer)) {
        error = kBnfsOperationFailed;
        return false;
    }
    int received = 0;
    auto* bytes = static_cast<char*>(buffer);
    bool ok = Cycle::Run(
        *this, error, request, kBnfsChunk,
        [&](btkODataStream& s) {
            s << int32_t(handle) << bnfsWire::WhenceLetter(whence);
            bnfsWire::WriteSplit(s, int32_t(offset));
            s << int32_t(count);
        },
        [&](btkIDataStream& s) {
            // The cycle has already read the first chunk tag, so each round begins with a length.
            // For a count of 10 the reply may run 6, six bytes, tag, 4, four bytes, tag, 0; the
            // zero length ends it. Fewer bytes than asked for are a valid result.
            for (;;) {
                int32_t n = 0;
                s >> n;
                if (!s || n == 0) return Reply::kRead;
                // The caller's buffer holds count bytes: a chunk beyond them is not stored.
                if (n < 0 || n > count - received) {
                    BadMessage(kBnfsChunk);
                    return Reply::kMalformed;
                }
                if (s.ReadBytes(bytes + received, uint32_t(n)) != uint32_t(n)) {
                    // The input ended (or timed out) inside the chunk: a failed stream, not data.
                    s.SetState(btkDataStreamBase::kEof);
                    return Reply::kRead;
                }
                received += n;
                uint8_t next = 0;
                s >> next;
                if (!s) return Reply::kRead;
                if (next != kBnfsChunk) {
                    BadMessage(next);
                    return Reply::kMalformed;
                }
            }
        });
    // The caller's got changes only on success, though the buffer may already hold chunks from a
    // reply that failed later.
    if (ok) got = received;
    return ok;
}

bool BNFSConnection::ReadFile(int handle, int whence, long offset, void* buffer, int count, int& got,
                              bnfsError& error) {
    return Transfer('r', handle, whence, offset, buffer, count, got, error);
}

bool BNFSConnection::PeekFile(int handle, int whence, long offset, void* buffer, int count, int& got,
                              bnfsError& error) {
    return Transfer('k', handle, whence, offset, buffer, count, got, error);
}

bool BNFSConnection::WriteFile(int handle, int whence, long offset, const void* buffer, int count,
                               bnfsError& error) {
    // The same checks as in Transfer: once a count is on the wire, that many bytes have to follow
    // it, so bad arguments are stopped here.
    if (!ValidWhence(whence) || !bnfsWire::FitsInt32(offset) || count < 0 || (count > 0 && !buffer)) {
        error = kBnfsOperationFailed;
        return false;
    }
    return Cycle::Run(
        *this, error, 'w', kBnfsReplyYes,
        [&](btkODataStream& s) {
            s << int32_t(handle) << bnfsWire::WhenceLetter(whence);
            bnfsWire::WriteSplit(s, int32_t(offset));
            s << int32_t(count);
            s.WriteBytes(buffer, uint32_t(count));
        },
        NoReply);
}

bool BNFSConnection::CloseFile(int handle, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'l', kBnfsReplyYes, [&](btkODataStream& s) { s << int32_t(handle); }, NoReply);
}

bool BNFSConnection::GetPos(int handle, long& position, bnfsError& error) {
    // The position arrives as a split value and has to fit 32 bits although the result is a long;
    // otherwise the connection is closed.
    return Cycle::Run(
        *this, error, 'g', 'p', [&](btkODataStream& s) { s << int32_t(handle); },
        [&](btkIDataStream& s) { return ReadSplitReply(s, 'p', position); });
}

bool BNFSConnection::SetOff(int handle, int whence, long offset, bnfsError& error) {
    if (!ValidWhence(whence) || !bnfsWire::FitsInt32(offset)) {
        error = kBnfsOperationFailed;
        return false;
    }
    return Cycle::Run(
        *this, error, 's', kBnfsReplyYes,
        [&](btkODataStream& s) {
            s << int32_t(handle);
            // Here the offset goes before the whence letter, the reverse of Transfer and
            // WriteFile. The fields carry no names, so their order is part of the protocol.
            bnfsWire::WriteSplit(s, int32_t(offset));
            s << bnfsWire::WhenceLetter(whence);
        },
        NoReply);
}

namespace {

// A reply of one text.
auto TextReply(btkString& out) {
    // The reader keeps a reference to out, which is sound because the cycle calls it before the
    // request method returns. The local text leaves out unchanged when the stream fails.
    return [&out](btkIDataStream& s) {
        btkString t;
        s >> t;
        if (s) out = t;
        return Reply::kRead;
    };
}

} // namespace

bool BNFSConnection::LibSearch(const char* path, const char* first, const char* second, btkString& rest,
                               bnfsError& error) {
    return Cycle::Run(
        *this, error, '>', '<', [&](btkODataStream& s) { s << path << first << second; }, TextReply(rest));
}

bool BNFSConnection::SetContentHints(const char* path, const char* name, int first, int second,
                                     bnfsError& error) {
    return Cycle::Run(
        *this, error, 'c', kBnfsReplyYes,
        [&](btkODataStream& s) { s << path << (name ? name : "") << int32_t(first) << int32_t(second); },
        NoReply);
}

bool BNFSConnection::ReleaseContentHints(const char* path, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'f', kBnfsReplyYes, [&](btkODataStream& s) { s << path; }, NoReply);
}

bool BNFSConnection::GetPropertiesURL(const char* path, btkString& address, bnfsError& error) {
    return Cycle::Run(
        *this, error, 'u', ':', [&](btkODataStream& s) { s << path; }, TextReply(address));
}

bool BNFSConnection::OtherRequest(const char* request, btkString& result, bnfsError& error) {
    return Cycle::Run(
        *this, error, ' ', '_', [&](btkODataStream& s) { s << request; }, TextReply(result));
}

// --- the pool -------------------------------------------------------------------------------------

struct BNFSConnection::Pool {
    static std::vector<BNFSConnection*>& List() {
        // Made on first use. Callers hold the pool's lock, without which two threads could each
        // create a list.
        if (!g_pool) g_pool = new std::vector<BNFSConnection*>;
        return *g_pool;
    }

    /// A live pooled connection to the key with one more use; dead idle ones met on the way go.
    static BNFSConnection* Find(const char* host, int port, const char* service) {
        std::vector<BNFSConnection*>& list = List();
        for (auto it = list.begin(); it != list.end();) {
            BNFSConnection* c = *it;
            // The port is compared as it was asked for, so an entry opened with -1 does not match
            // a request naming the port that the lookup found.
            if (c->port_ != port || c->host_ != host || std::strcmp(c->ServiceName(), service) != 0) {
                ++it;
                continue;
            }
            bnfsError ignored = 0;
            if (c->IsAlive(ignored)) {
                // Counted while the pool's lock is held, so that Prune cannot delete the
                // connection before the caller receives it.
                ++c->useCount_;
                return c;
            }
            if (c->useCount_ == 0) {
                delete c;
                it = list.erase(it);
                continue;
            }
            ++it; // dead but still in use: its users see the failures
        }
        return nullptr;
    }

    /// Drops the idle connections that caching does not keep.
    static void Prune() {
        if (!g_pool) return;
        const double now = g_clock();
        for (auto it = g_pool->begin(); it != g_pool->end();) {
            BNFSConnection* c = *it;
            // A connection in use stays whatever its age. An idle one stays only with caching on
            // and within kReuseSeconds of its last use, the limit itself included. Close and
            // CacheEnable run this; no timer does, so an idle connection can outlast the window
            // until the next such call.
            if (c->useCount_ != 0 || (g_cache && now - c->lastUse_ <= kReuseSeconds)) {
                ++it;
                continue;
            }
            if (c->stream_) c->stream_->Close();
            delete c;
            it = g_pool->erase(it);
        }
    }
};

BNFSConnection* BNFSConnection::Open(bnfsError& error, const char* host, int port) {
    if (!host) host = "";
    {
        // The inner block ends the lock before the connect below. Two callers that both find
        // nothing may therefore each connect, and the pool then holds two entries with the same
        // key.
        thrStaticMutexLocker locker(g_poolLock);
        if (BNFSConnection* c = Pool::Find(host, port, kServiceName)) return c;
    }
    // The connect runs outside the pool's lock, so that a slow or unreachable server holds up only
    // its own caller; its time-out bounds the wait.
    auto* c = new BNFSConnection;
    if (!c->Connect(host, port)) {
        error = kBnfsCannotConnect;
        delete c;
        return nullptr;
    }
    // The key and the use count are set before the connection enters the list, since other threads
    // can find it from then on.
    c->host_ = host;
    c->port_ = port;
    c->useCount_ = 1;
    thrStaticMutexLocker locker(g_poolLock);
    Pool::List().push_back(c);
    return c;
}

void BNFSConnection::Close(BNFSConnection* c) {
    if (!c) return;
    thrStaticMutexLocker locker(g_poolLock);
    // The test keeps the count from going below zero.
    if (c->useCount_ > 0) --c->useCount_;
    if (c->useCount_ == 0) {
        bnfsError ignored = 0;
        if (c->IsAlive(ignored)) c->EndSession(ignored);
        // Stamped before Prune runs, so that the reuse window starts now. With caching off, Prune
        // deletes this connection at once, so the caller must not touch the pointer after its last
        // Close.
        c->lastUse_ = g_clock();
    }
    Pool::Prune();
}

bool BNFSConnection::CacheEnable(bool on) {
    thrStaticMutexLocker locker(g_poolLock);
    bool old = g_cache;
    g_cache = on;
    // Switching off drops every idle connection immediately; switching on drops just those past
    // the window. The former setting is returned so that a caller can restore it.
    Pool::Prune();
    return old;
}

bool BNFSConnection::IsAlive(bnfsError& error) {
    // The pool's lock comes before the connection's, as in Close and Find. Taking them the other
    // way round elsewhere could deadlock. The second lock also makes this wait for a request in
    // progress, whose reply bytes the poll would otherwise meet.
    thrStaticMutexLocker pool(g_poolLock);
    thrMutexLocker locker(&lock_);
    uint8_t next = 0;
    if (!stream_ || !*stream_) {
        error = kBnfsConnectionLost;
        return false;
    }
    int r = stream_->Poll(next);
    // A waiting byte and a quiet line both count as alive; any other poll result means the
    // connection is lost. error is written only on failure.
    if (r == btkTimedDataStream::kPollByte || r == btkTimedDataStream::kPollNothingYet) return true;
    error = kBnfsConnectionLost;
    return false;
}

// --- load, unload and the tests' view -------------------------------------------------------------

void bnfsPool_Load() {
    // A second load keeps the existing lock, which other threads may be holding.
    if (!g_poolLock) g_poolLock = new thrRecursiveMutex;
}

void bnfsPool_Unload() {
    // Comes first because it needs both the lock and the list to delete the idle connections;
    // deleting the list frees only its pointers.
    BNFSConnection::CacheEnable(false);
    {
        // The block releases the lock before it is deleted below; a locker still alive then would
        // unlock freed memory.
        thrStaticMutexLocker locker(g_poolLock);
        delete g_pool;
        g_pool = nullptr;
    }
    delete g_poolLock;
    g_poolLock = nullptr;
}

void bnfsPool_SetClock(double (*now)()) {
    thrStaticMutexLocker locker(g_poolLock);
    g_clock = now ? now : WallSeconds;
}

size_t bnfsPool_Count() {
    thrStaticMutexLocker locker(g_poolLock);
    // The list does not exist until the first connection is sought, and that counts as zero.
    return g_pool ? g_pool->size() : 0;
}

bool bnfsPool_Holds(const BNFSConnection* c) {
    thrStaticMutexLocker locker(g_poolLock);
    // Compares addresses without reading through c, so a test may ask about a connection that
    // Close has already deleted.
    return g_pool && std::find(g_pool->begin(), g_pool->end(), c) != g_pool->end();
}
