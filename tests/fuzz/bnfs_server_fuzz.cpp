// Fuzzes the network file server's request reader: the bytes are a client's requests after the
// session byte, served by a session over a socket pair from a memory location of its own. Every
// request character, field and count is the fuzzer's; the replies are read and dropped.
#include "vbase/net/bnfsServer.h"
#include "vbase/net/btkSocketStream.h"
#include "vbase/unifiles/unimem.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bnfsServer* server = [] {
        auto* s = new bnfsServer;
        s->SetIdleBudget(0);
        s->SetMaxOpenFiles(8);
        return s;
    }();
    // A fresh store for each input, so that one input's files do not pile up under the next.
    unimemlocation location(nullptr, "fuzzmem");
    server->SetLocationDriver(&location);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
    // The peer's side: write the input, end it, and drain the replies (plain system calls only).
    std::thread peer([&] {
        size_t at = 0;
        while (at < size) {
            ssize_t n = ::send(fds[1], data + at, size - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += size_t(n);
        }
        ::shutdown(fds[1], SHUT_WR);
        char sink[65536];
        while (::recv(fds[1], sink, sizeof sink, 0) > 0) {
        }
    });
    auto* socket = new btkStreamSocket;
    socket->handle = fds[0];
    auto* stream = new btkSocketStream;
    stream->Attach(socket);
    {
        bnfsSession session(stream, server, 0);
        session.Run();
    }
    peer.join();
    ::close(fds[1]);
    server->SetLocationDriver(nullptr);
    return 0;
}
