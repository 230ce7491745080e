// Fuzzes the network file server's request reader: the bytes are a client's requests after the
// session byte, served by a session over a socket pair from a memory location of its own. Every
// request character, field and count is the fuzzer's; the replies are read and dropped.
#include "fuzz/bnfs_fuzz_peer.h"

#include "vbase/net/bnfsServer.h"
#include "vbase/unifiles/unimem.h"

#include <cstddef>
#include <cstdint>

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
    {
        bnfsFuzzPeer peer(data, size);
        if (!peer.Ok()) return 0;
        bnfsSession session(peer.TakeStream(), server, 0);
        session.Run();
    }
    server->SetLocationDriver(nullptr);
    return 0;
}
