// The peer of the network file harnesses: the input goes into one end of a socket pair, which is
// then closed for writing, and whatever comes back is read and dropped, on a thread that makes only
// system calls. The other end is a socket stream for the library's side.
#pragma once

#include "vbase/net/btkSocketStream.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class bnfsFuzzPeer {
public:
    bnfsFuzzPeer(const uint8_t* data, size_t size) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) return;
        peer_ = std::thread([this, data, size] {
            for (size_t at = 0; at < size;) {
                ssize_t n = ::send(fds_[1], data + at, size - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += size_t(n);
            }
            ::shutdown(fds_[1], SHUT_WR);
            char sink[65536];
            while (::recv(fds_[1], sink, sizeof sink, 0) > 0) {
            }
        });
    }
    ~bnfsFuzzPeer() {
        if (peer_.joinable()) peer_.join();
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    bnfsFuzzPeer(const bnfsFuzzPeer&) = delete;
    bnfsFuzzPeer& operator=(const bnfsFuzzPeer&) = delete;

    bool Ok() const { return fds_[0] >= 0; }
    /// The library's end as a new socket stream (owning the socket); call once, and finish with the
    /// stream (closing it) before the peer goes.
    btkSocketStream* TakeStream() {
        auto* socket = new btkStreamSocket;
        socket->handle = fds_[0];
        fds_[0] = -1;
        auto* stream = new btkSocketStream;
        stream->Attach(socket);
        return stream;
    }

private:
    int fds_[2] = {-1, -1};
    std::thread peer_;
};
