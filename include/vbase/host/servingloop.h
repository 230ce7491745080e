/// \file
/// The host's serving loop: listens on an address and port, lets in only the peers of an allow-list,
/// waits for each connection's first byte without holding up the others, and hands the connection
/// to the server's first-byte hook (`btkServerLoop::OnConnection`, vbase/net/btkServerSocket.h).
///
/// The loop listens on 127.0.0.1 unless the host names another address, and by default admits only
/// loopback peers: the protocols served this way carry no credentials, so who may connect is decided
/// here. A peer that is not on the allow-list is closed right after the accept, before a byte of it
/// is read. A connection that stays silent for the server's first-byte time-out (5 seconds by
/// default) is closed; other clients are served meanwhile. When nothing arrives for the server's
/// poll interval, the loop calls `OnIdle`. It stops when a hook answers `kStop` or the host calls
/// `RequestStop`, and then stops the server (`btkServerLoop::Stop`).
///
/// Sessions run on threads: a host that serves sessions turns threading on first
/// (vbase/host/threading.h).
#pragma once

#include "vbase/export.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class btkServerLoop;

/// What the serving loop listens on and whom it lets in.
struct vbServeSettings {
    /// The dotted address to listen on; empty listens on every address of the machine.
    std::string listenAddress = "127.0.0.1";
    /// The port; 0 lets the system choose one (`vbServingLoop::Port` tells which).
    int port = 0;
    /// The peers let in: dotted addresses ("192.0.2.7") or networks given as an address and a prefix
    /// length ("192.0.2.0/24"). Empty: loopback peers only (127.0.0.0/8).
    std::vector<std::string> allow;
    /// How many new connections may wait for their first byte at once; more are closed at once.
    unsigned maxWaiting = 32;
    /// The backlog of the listening socket.
    int backlog = 16;
};

/// Serves one server on one listening socket, on the calling thread.
class VB_API vbServingLoop {
public:
    vbServingLoop(btkServerLoop& server, vbServeSettings settings);
    ~vbServingLoop();
    vbServingLoop(const vbServingLoop&) = delete;
    vbServingLoop& operator=(const vbServingLoop&) = delete;

    /// Creates, binds and listens; the server holds the listening socket and is running. False when
    /// an allow-list entry is malformed or the socket cannot be made, bound or put into listening.
    bool Listen();
    /// The port listened on (the system's choice for port 0); 0 before `Listen`.
    int Port() const { return port_; }
    /// Serves until a hook answers `kStop` or `RequestStop` is called; then closes the connections
    /// still waiting for their first byte and stops the server. False when not listening.
    bool Run();
    /// Makes `Run` return within a poll interval; may be called from any thread.
    void RequestStop() { stop_.store(true); }

    /// Peers closed because the allow-list does not hold them.
    uint64_t RefusedPeers() const { return refused_.load(); }
    /// Connections closed because no first byte came in time (or too many were waiting).
    uint64_t SilentClosed() const { return silent_.load(); }

private:
    struct Rule {
        uint32_t network;
        uint32_t mask;
    };
    struct Waiting;
    bool ParseAllowList();
    bool Allowed(const char* dotted) const;

    btkServerLoop& server_;
    vbServeSettings settings_;
    std::vector<Rule> rules_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> refused_{0};
    std::atomic<uint64_t> silent_{0};
};
