// Loopback connections for the socket-stream and server tests: a listener on 127.0.0.1 with a port
// of the system's choice, raw peers over plain sockets, and bounded reads.
#pragma once

#include "vbase/net/btkSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace nettest {

/// A listening socket on 127.0.0.1.
class Listener {
public:
    Listener() {
        socket_.Create(btkSocket::kStream);
        socket_.Bind(0, "127.0.0.1");
        ::listen(socket_.handle, 8);
    }
    int Port() const { return socket_.port; }
    /// Accepts one connection into a new socket (null on failure).
    btkStreamSocket* Accept() {
        auto* s = new btkStreamSocket;
        if (socket_.AcceptInto(*s)) return s;
        delete s;
        return nullptr;
    }
    /// Accepts one connection as a raw descriptor.
    int AcceptRaw() { return ::accept(socket_.handle, nullptr, nullptr); }

private:
    btkStreamSocket socket_;
};

/// A raw client connected to 127.0.0.1:port, optionally from a given loopback source address; -1
/// on failure.
inline int ConnectRaw(int port, const char* source = nullptr) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

/// Reads until n bytes came, the peer closed or the milliseconds passed.
inline std::string ReadSome(int fd, size_t n, int ms = 5000) {
    std::string got;
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) break;
        char buf[4096];
        ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
        if (r <= 0) break;
        got.append(buf, size_t(r));
    }
    return got;
}

/// True when the peer closed the connection within the milliseconds (bytes before the end are
/// skipped).
inline bool SeesEnd(int fd, int ms = 5000) {
    for (int i = 0; i < 1000; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char buf[256];
        ssize_t r = ::recv(fd, buf, sizeof buf, 0);
        if (r <= 0) return true;
    }
    return false;
}

inline bool SendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

/// A datagram socket bound on 127.0.0.1 (`peer`), another to send from (`sender`), and the peer's
/// address (`to`); `ok` when all were made.
struct DatagramPair {
    btkDatagramSocket peer, sender;
    btkSocketAddress to;
    bool ok = peer.Create(btkSocket::kDatagram) && peer.Bind(0, "127.0.0.1") &&
              sender.Create(btkSocket::kDatagram) && btkMakeSocketAddress(&to, "127.0.0.1", peer.port);
};

/// A port on 127.0.0.1 where nobody listens (bound and released at once).
inline int ClosedPort() {
    btkStreamSocket s;
    s.Create(btkSocket::kStream);
    s.Bind(0, "127.0.0.1");
    return s.port;
}

} // namespace nettest
