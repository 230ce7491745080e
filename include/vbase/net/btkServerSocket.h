/// \file
/// The server side of the socket layer: the state a serving loop works on (`btkServerLoop`), a
/// server that reads the first byte of every accepted connection and runs one session per client on
/// its own thread (`btkServerSocket`), and the session base (`btkSessionBase`).
///
/// Nothing here listens or loops: a host's serving loop creates the listening socket, waits for
/// connections and calls the hooks (`OnConnection` for each accepted connection wrapped in a
/// `btkSocketStream`, `OnIdle` when nothing arrived), and stops when a hook answers `kStop`. The
/// host-support library has one (vbase/host/servingloop.h).
///
/// The first byte of a connection decides: 'R' starts a session, 'S' asks the server to stop, any
/// other byte, an end of the connection or silence longer than the first-byte time-out closes it.
/// Sessions run on threads of the thread library, so a server that starts sessions needs threading
/// turned on by its host.
#pragma once

#include "vbase/export.h"
#include "vbase/net/btkSocket.h"
#include "vbase/toolkit/btkEvent.h"
#include "vbase/toolkit/btkObject.h"
#include "vbase/toolkit/thrThread.h"

#include <atomic>
#include <cstdint>
#include <vector>

class btkSocketStream;
class btkODataStream;

/// One client session, run on its own thread. A derived session runs its request loop in `Run` and
/// marks itself ended when the loop is over, so that the server reaps it.
class VB_API btkSessionBase : public thrThreadBase {
public:
    btkSessionBase() : thrThreadBase(false) {}
    ~btkSessionBase() override;

    /// Set by the session when its run is over; read by the serving thread.
    bool IsEnded() const { return ended_.load(std::memory_order_acquire); }

protected:
    void SetEnded() { ended_.store(true, std::memory_order_release); }

private:
    std::atomic<bool> ended_{false};
};

/// A sub-server that runs apart from the serving loop: its thread handle, the stream through which
/// it is told to stop (one 0 byte), and the event that fires when it ends. The loop owns the record,
/// the stream and the event.
struct VB_API btkSubServer {
    ~btkSubServer();

    btkHandle thread = btkInvalidHandle;
    bool joined = false;
    uint32_t exitCode = 0;
    btkODataStream* stream = nullptr;
    bool told = false;
    btkEvent* ended = nullptr;
};

/// The state a serving loop works on, and its hooks.
class VB_API btkServerLoop : public btkObject {
public:
    /// What a hook tells the loop.
    enum Action : int { kContinue = 1, kStop = 2 };

    btkServerLoop() = default;
    btkServerLoop(const btkServerLoop&) = delete;
    btkServerLoop& operator=(const btkServerLoop&) = delete;
    /// Deletes the auxiliary object, stops, then frees the sub-servers and the listening socket.
    ~btkServerLoop() override;

    /// Accepts one pending connection of the listening socket: a new socket, or null.
    virtual btkStreamSocket* AcceptConnection();
    /// A new connection, whose stream the hook takes over. Here: close it and stop.
    virtual int OnConnection(btkSocketStream* stream);
    /// Nothing arrived for a poll interval. Here: go on.
    virtual int OnIdle();

    /// When running: closes the listening socket, tells each sub-server once to stop and waits for
    /// them to end, then clears the running flag.
    void Stop();
    /// Waits on the event list up to the time and collects the sub-servers that ended: 2 when one of
    /// them ended with exit code 2, else 1 (also at once for an empty list).
    int WaitOnce(int32_t seconds, int32_t microseconds);
    /// Takes a sub-server over: its event joins the event list.
    void AddSubServer(btkSubServer* server);
    size_t SubServerCount() const { return subServers_.size(); }

    /// The listening socket, owned; set by the serving loop.
    btkStreamSocket* listenSocket = nullptr;
    /// The events the loop waits on.
    btkEventList events;
    /// Set by the serving loop while it serves.
    std::atomic<bool> running{false};
    /// An object the loop keeps for its host; owned.
    btkObject* auxiliary = nullptr;
    /// How long the loop waits for a connection before it calls `OnIdle`.
    btkTimeVal pollInterval{0, 100000};

private:
    std::vector<btkSubServer*> subServers_;
};

/// A server that decides on the first byte of each connection and runs sessions.
class VB_API btkServerSocket : public virtual btkServerLoop {
public:
    /// The default first-byte time-out, in seconds.
    static constexpr int32_t kDefaultFirstByteSeconds = 5;

    btkServerSocket() = default;
    /// Reaps the sessions that ended, then waits for the others to end and destroys them.
    ~btkServerSocket() override;

    /// A session on the stream of a connection whose first byte was 'R', or null.
    virtual btkSessionBase* CreateSession(btkSocketStream* stream) = 0;
    /// Deletes the session (nothing for null).
    virtual void DestroySession(btkSessionBase* session);

    /// Reaps, then reads the first byte within the first-byte time-out: 'R' starts a session on its
    /// own thread (the session owns the stream from then on) and answers `kContinue`; 'S' closes the
    /// connection and answers `kStop`; any other byte, an end of input or a time-out closes the
    /// connection and answers `kContinue`.
    int OnConnection(btkSocketStream* stream) override;
    /// Reaps and answers `kContinue`.
    int OnIdle() override;

    /// Waits for each ended session's thread, destroys the session and drops it from the list.
    void ReapSessions();
    /// Waits for every session to end and destroys it. A derived server whose sessions use its own
    /// members calls it in its destructor, before those members go.
    void EndSessions();
    size_t SessionCount() const { return sessions_.size(); }

    /// How long a new connection may stay silent before its first byte.
    void SetFirstByteTimeout(const btkTimeVal& t) { firstByteTimeout_ = t; }
    const btkTimeVal& FirstByteTimeout() const { return firstByteTimeout_; }

private:
    std::vector<btkSessionBase*> sessions_;
    btkTimeVal firstByteTimeout_{kDefaultFirstByteSeconds, 0};
};
