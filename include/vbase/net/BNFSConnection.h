/// \file
/// The client end of one network file session (bnfsProtocol.h) and the process-wide pool that shares
/// sessions between the many short operations of the "bnfs" location.
///
/// A `BNFSConnection` is one TCP connection to a network file server, with one operation per request
/// of the protocol. Each operation takes the connection's lock for its whole request and reply,
/// returns true on the success reply and otherwise false with a `bnfsError` in its last argument:
/// the server's code from a refusal, 2 when the stream failed or the reply was malformed, 12 when it
/// failed after a read time-out. A reply that does not fit the request (an unexpected tag, data
/// chunks beyond the count asked for) is reported on standard error as "BadMessage 'x'" and closes
/// the connection, so that the pool drops it: a peer's bytes never stop the process.
///
/// The pool is keyed by host (compared exactly), port and service name. `Open` hands out a live
/// pooled connection or connects anew (port -1 asks the host's name server for the port); `Close`
/// gives a use back, and at the last use says goodbye to the server ('.') while the connection stays
/// pooled for 60 seconds when caching is on. Locks are taken in one order: the pool's, then a
/// connection's.
#pragma once

#include "vbase/export.h"
#include "vbase/net/bnfsProtocol.h"
#include "vbase/toolkit/btkObject.h"
#include "vbase/toolkit/btkPath.h"
#include "vbase/toolkit/btkString.h"
#include "vbase/toolkit/btkTime.h"
#include "vbase/toolkit/thrMutex.h"

#include <cstdint>

class btkSocketStream;

/// One client session of the network file service.
class VB_API BNFSConnection : public btkObject {
public:
    /// Seconds an idle pooled connection may wait for reuse.
    static constexpr double kReuseSeconds = 60.0;

    /// A connection over the stream (taken over), or over a new unconnected socket stream.
    explicit BNFSConnection(btkSocketStream* stream = nullptr);
    /// Closes and deletes the stream.
    ~BNFSConnection() override;
    BNFSConnection(const BNFSConnection&) = delete;
    BNFSConnection& operator=(const BNFSConnection&) = delete;

    /// The service the connection speaks to: "bnfsd".
    virtual const char* ServiceName() const;

    // --- the pool -------------------------------------------------------------------------------

    /// A live pooled connection to (host, port) with one more use, else a new connection made with
    /// the session handshake (5-second connect time-out) and entered in the pool with one use; null
    /// with error 3 when none can be made. Port -1 asks the host's name server for the port.
    static BNFSConnection* Open(bnfsError& error, const char* host, int port);
    /// Gives one use back. At the last use a live connection sends '.' and is stamped; then the pool
    /// drops idle connections that are past their reuse window or all of them with caching off.
    static void Close(BNFSConnection* connection);
    /// Switches caching of idle connections on or off, prunes the pool at once and returns the
    /// previous setting (off until the "bnfs" location is registered).
    static bool CacheEnable(bool on);
    /// False with error 2 when the connection has no stream, its stream is closed or failed, or its
    /// input has ended; true otherwise (a byte already waiting counts as alive).
    bool IsAlive(bnfsError& error);
    /// How long a reply may make the client wait for its next bytes before the operation fails with
    /// code 12, for connections made from now on; seconds 0x7fffffff (the default): no limit.
    static void SetReplyTimeout(const btkTimeVal& timeout);

    // --- requests -------------------------------------------------------------------------------

    /// '.': the session is closing; the server lingers for reuse.
    bool EndSession(bnfsError& error);
    /// 'L': the server's list of servers, sorted in byte order, and its own name.
    bool ListServers(btkStringArray& names, btkString& serverName, bnfsError& error);
    /// 'D': the paths of a directory's entries ("dir\name"; a subdirectory's ends in "\*").
    bool ListDir(const char* path, btkPathList& list, bnfsError& error);
    bool IsDir(const char* path, bnfsError& error);
    bool DirCreate(const char* path, int flags, bnfsError& error);
    bool DirRename(const char* path, const char* newPath, int flags, bnfsError& error);
    bool DirRemove(const char* path, int flags, bnfsError& error);
    bool DelFile(const char* path, int flags, bnfsError& error);
    bool FileGetTimes(const char* path, btkTime& t1, btkTime& t2, btkTime& t3, bnfsError& error);
    bool FileGetSize(const char* path, int& size, bnfsError& error);
    bool GetFileVersion(const char* path, int mode, int& version, btkString& name, bnfsError& error);
    /// 'A' with the access bits 1, 2, 4.
    bool Access(const char* path, int mode, bnfsError& error);
    /// 'o': a server-side handle of the opened file.
    bool OpenFile(int& handle, const char* path, bool binary, int mode, bnfsError& error);
    /// 'r': up to count bytes after a seek (whence 0, 1, 2; whence 1 with offset 0 reads where the
    /// file stands); got receives the bytes read. Offsets and counts are 32-bit on the wire: others
    /// fail with code 4 before anything is sent.
    bool ReadFile(int handle, int whence, long offset, void* buffer, int count, int& got, bnfsError& error);
    /// 'k': as `ReadFile`, leaving the server's position where the seek put it.
    bool PeekFile(int handle, int whence, long offset, void* buffer, int count, int& got, bnfsError& error);
    /// 'w': count bytes after a seek.
    bool WriteFile(int handle, int whence, long offset, const void* buffer, int count, bnfsError& error);
    bool CloseFile(int handle, bnfsError& error);
    bool GetPos(int handle, long& position, bnfsError& error);
    bool SetOff(int handle, int whence, long offset, bnfsError& error);
    /// '>': the rest of the path of the library the server found.
    bool LibSearch(const char* path, const char* first, const char* second, btkString& rest,
                   bnfsError& error);
    bool SetContentHints(const char* path, const char* name, int first, int second, bnfsError& error);
    bool ReleaseContentHints(const char* path, bnfsError& error);
    bool GetPropertiesURL(const char* path, btkString& address, bnfsError& error);
    /// ' ': a request to one of the server's named services ("NAME\nargs").
    bool OtherRequest(const char* request, btkString& result, bnfsError& error);

    const btkString& GetHost() const { return host_; }
    /// The port as given to `Open` (-1 when it was looked up).
    int GetPort() const { return port_; }
    int GetUseCount() const { return useCount_; }
    btkSocketStream* GetStream() const { return stream_; }

private:
    struct Cycle;
    friend struct Cycle;
    struct Pool;
    friend struct Pool;

    /// Connects the stream to the server and sends the session byte.
    bool Connect(const char* host, int port);
    /// Closes the stream after a reply that did not fit, so that the pool drops the connection.
    void Drop();
    bool Transfer(uint8_t request, int handle, int whence, long offset, void* buffer, int count, int& got,
                  bnfsError& error);

    thrRecursiveMutex lock_;
    btkString host_;
    int32_t port_ = 0;
    btkSocketStream* stream_;
    int32_t useCount_ = 0;
    /// Seconds (wall clock) of the last use; 0 until the first.
    double lastUse_ = 0;
};
