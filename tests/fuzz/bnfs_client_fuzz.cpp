// Fuzzes the network file client's reply reader: the bytes are a server's replies to one round of
// every request the client sends, over a socket pair. Oversized and negative chunks, unknown tags,
// huge list counts and texts cut short must fail the operations, never overflow a buffer. (Malformed
// replies are reported on standard error: run with -close_fd_mask=2 to keep the output short.)
#include "fuzz/bnfs_fuzz_peer.h"

#include "vbase/net/BNFSConnection.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bnfsFuzzPeer peer(data, size);
    if (!peer.Ok()) return 0;
    BNFSConnection c(peer.TakeStream());
    bnfsError e = 0;
    char buffer[64];
    int got = 0, size32 = 0, version = 0, handle = 0;
    long position = 0;
    btkString text;
    btkStringArray names;
    btkPathList list;
    btkTime t1, t2, t3;
    c.ReadFile(0, 1, 0, buffer, 40, got, e);
    c.PeekFile(0, 0, 5, buffer, 64, got, e);
    c.ListDir("/d", list, e);
    c.ListServers(names, text, e);
    c.FileGetTimes("/f", t1, t2, t3, e);
    c.FileGetSize("/f", size32, e);
    c.GetPos(0, position, e);
    c.GetFileVersion("/f", 2, version, text, e);
    c.OpenFile(handle, "/f", true, 3, e);
    c.LibSearch("/", "a", "b", text, e);
    c.GetPropertiesURL("/f", text, e);
    c.OtherRequest("ECHO\nx", text, e);
    c.IsDir("/d", e);
    c.WriteFile(0, 1, 0, "abc", 3, e);
    c.SetOff(0, 2, -1, e);
    c.EndSession(e);
    c.IsAlive(e);
    c.GetStream()->Close(); // before the peer goes
    return 0;
}
