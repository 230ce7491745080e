// IPv4 sockets, address texts and the map of platform errors to toolkit codes.
#include "vbase/net/btkSocket.h"

#include "vbase/toolkit/btkOS.h"
#include "vbase/toolkit/btkString.h"

#include "platform/error.h"
#include "platform/poll.h"
#include "platform/socket.h"

#include <cstdio>
#include <string>

namespace {

// Turns host texts into IPv4 addresses and wraps the platform's socket calls for stream and
// datagram sockets. A socket object owns its descriptor in handle, where a negative value means
// not open. Create or AcceptInto fills it, and Close or the destructor releases it. Opening a
// stream resolves the address, creates the descriptor and connects, in that order. Failed platform
// calls mostly end in RecordError, which keeps a toolkit code in error for callers such as the
// socket stream.
constexpr uint16_t kFamilyIPv4 = 2;
constexpr uint32_t kNoBuffers = 10055; // the socket library's "no buffer space"

// Toolkit codes and the platform error numbers that map to them; any other number gives 4.
struct SocketErrorRow {
    uint32_t platform;
    int32_t code;
};
// Each platform number appears once, so the order of rows does not affect the lookup; they are
// sorted by toolkit code. A new number must not repeat an existing one, since the first match
// wins.
const SocketErrorRow kSocketErrorTable[] = {
    {38, 3},           {2, 5},
    {1751, 5},         {1761, 5},
    {995, 6},          {996, 6},
    {997, 6},          {1016, 6},
    {1117, 6},         {0x80028CA2u, 6},
    {80, 7},           {183, 7},
    {1760, 7},         {5, 8},
    {12, 8},           {65, 8},
    {994, 8},          {0x80030005u, 8},
    {0x80070005u, 8},  {1816, 9},
    {111, 11},         {154, 11},
    {206, 11},         {1382, 11},
    {1743, 11},        {39, 12},
    {112, 12},         {0x80030070u, 12},
    {19, 13},          {0x80030013u, 13},
    {267, 14},         {87, 16},
    {160, 16},         {0x80020007u, 16},
    {0x80070057u, 16}, {6, 17},
    {9, 17},           {13, 17},
    {114, 17},         {0x80004003u, 17},
    {0x80030009u, 17}, {0x80080009u, 17},
    {36, 19},          {0x80030004u, 19},
    {1344, 20},        {0x80004008u, 20},
    {0x80030008u, 20}, {0x8007000Eu, 20},
    {1338, 21},        {1361, 21},
    {162, 22},         {10004, 22},
    {33, 23},          {108, 23},
    {212, 23},         {1055, 23},
    {0x80030021u, 23}, {1131, 24},
    {0x80030020u, 25}, {158, 26},
    {1307, 30},        {148, 32},
    {145, 33},         {3, 34},
    {1005, 35},
};

// One number of a dotted text: decimal, octal after a leading 0, hexadecimal after 0x; at most
// 255. Advances p past it; false when there is no number or it is too large.
bool ParsePart(const char*& p, int& out) {
    unsigned base = 10;
    const char* q = p;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X')) {
        base = 16;
        q += 2;
    } else if (q[0] == '0') {
        // The leading 0 is not skipped, so a plain "0" still counts as one digit. After 0x at
        // least one digit must follow.
        base = 8;
    }
    unsigned value = 0;
    int digits = 0;
    for (;; ++q, ++digits) {
        unsigned d;
        char c = *q;
        if (c >= '0' && c <= '9')
            d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = unsigned(c - 'A' + 10);
        else
            break;
        // A digit outside the base ends the number instead of failing here. In "08" the part ends
        // as 0 before the 8, and the caller then rejects the 8 because it expects a dot or the
        // end.
        if (d >= base) break;
        value = value * base + d;
        // Testing after every digit also prevents overflow: value is at most 255 before a step, so
        // it can reach no more than 255 * 16 + 15 = 4095.
        if (value > 255) return false;
    }
    if (digits == 0) return false;
    out = int(value);
    p = q;
    return true;
}

vbp::WaitItem WaitOn(int handle, unsigned mask) {
    vbp::WaitItem item;
    item.fd = handle;
    item.want = mask & (vbp::kWaitRead | vbp::kWaitWrite | vbp::kWaitExcept);
    return item;
}

} // namespace

int32_t btkSocketErrorFromCode(uint32_t platformError) {
    for (const SocketErrorRow& r : kSocketErrorTable)
        if (r.platform == platformError) return r.code;
    return 4;
}

// Requires exactly four parts and nothing after them, and writes out only when the whole text is
// good. For example, "10.0.0x1F.010" gives 10, 0, 31 and 8, while "1.2.3" fails at the missing
// third dot.
bool btkParseDotted(const char* text, int out[4]) {
    if (!text || !out) return false;
    int parts[4];
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != '.') return false;
        if (!ParsePart(p, parts[i])) return false;
    }
    if (*p != '\0') return false;
    for (int i = 0; i < 4; ++i)
        out[i] = parts[i];
    return true;
}

bool btkParseDottedAddress(btkSocketAddress* address, const char* text) {
    int parts[4];
    if (!address || !btkParseDotted(text, parts)) return false;
    for (int i = 0; i < 4; ++i)
        address->address[i] = uint8_t(parts[i]);
    return true;
}

// Stores the port high byte first, as the network expects, whatever the machine's byte order: 8080
// is 0x1F90 and becomes 0x1F, 0x90. The address bytes are left alone.
void btkSetSocketAddressPort(btkSocketAddress* address, int port) {
    if (!address) return;
    address->family = kFamilyIPv4;
    uint16_t p = uint16_t(port);
    uint8_t* b = reinterpret_cast<uint8_t*>(&address->port);
    b[0] = uint8_t(p >> 8);
    b[1] = uint8_t(p);
}

// Tries the dotted form first, so a numeric host needs no name lookup. The result is built in a
// local copy, which leaves *address unchanged on failure.
bool btkMakeSocketAddress(btkSocketAddress* address, const char* host, int port) {
    if (!address || !host) return false;
    btkSocketAddress a;
    if (!btkParseDottedAddress(&a, host)) {
        std::string dotted;
        if (!vbp::ResolveIPv4(host, dotted) || !btkParseDottedAddress(&a, dotted.c_str())) return false;
    }
    btkSetSocketAddressPort(&a, port);
    *address = a;
    return true;
}

btkString btkAddressToText(const uint8_t address[4]) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    return btkString(text);
}

btkString btkSocketAddressToText(const btkSocketAddress& address) {
    return btkAddressToText(address.address);
}

// --- btkSocket ----------------------------------------------------------------------------------

btkSocket::~btkSocket() {
    // Closes the descriptor directly, without the OnClose call that Close makes.
    if (handle >= 0) vbp::SocketClose(handle);
}

void btkSocket::RecordError() {
    uint32_t e = vbp::LastError();
    // The no-buffers number is tested first because the table lacks it and would turn it into the
    // general code 4.
    error = e == kNoBuffers ? kBtkSocketErrNoBuffers : btkSocketErrorFromCode(e);
}

bool btkSocket::Create(int type) {
    // The value 1 stands for no recorded error; btkSocketStream::SetState relies on it to tell a
    // plain end of data from a failure.
    error = 1;
    int s = btkSocketCreate(kFamilyIPv4, type, 0, __FILE__, __LINE__);
    if (s < 0) {
        RecordError();
        return false;
    }
    // The descriptor is made close-on-exec when it is created, so no child inherits it.
    handle = s;
    OnOpen();
    return true;
}

void btkSocket::Close() {
    if (handle < 0) return;
    // Runs while the descriptor is still open. Setting handle to -1 afterwards makes a second
    // Close do nothing.
    OnClose();
    vbp::SocketClose(handle);
    handle = -1;
}

bool btkSocket::Bind(int bindPort, const char* host) {
    if (handle < 0) return false;
    btkSocketAddress local;
    if (host && *host) {
        if (!btkMakeSocketAddress(&local, host, bindPort)) return false;
    } else {
        btkSetSocketAddressPort(&local, bindPort);
    }
    if (!vbp::SocketBind(handle, &local, sizeof local)) {
        RecordError();
        return false;
    }
    // Reads the address back because a bindPort of 0 lets the system choose the port. The two
    // bytes are in network order: 0x1F and 0x90 give 31 * 256 + 144 = 8080.
    btkSocketAddress bound;
    unsigned len = sizeof bound;
    if (!vbp::SocketLocalAddress(handle, &bound, &len)) {
        RecordError();
        return false;
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&bound.port);
    port = int32_t(b[0]) << 8 | b[1];
    return true;
}

bool btkSocket::AcceptInto(btkSocket& target) {
    btkSocketAddress peer;
    int len = sizeof peer;
    int s = btkSocketAccept(handle, &peer, &len, __FILE__, __LINE__);
    if (s < 0) {
        RecordError();
        return false;
    }
    // The target gives up its old descriptor only after the accept has succeeded, so a failure
    // leaves it untouched. The error is recorded in the listening socket, not in the target.
    target.Close();
    target.handle = s;
    target.OnOpen();
    return true;
}

void btkSocket::GetPeerAddress(btkString& out) {
    btkSocketAddress peer;
    unsigned len = sizeof peer;
    if (handle < 0 || !vbp::SocketPeerAddress(handle, &peer, &len) || len != sizeof peer) {
        out = "";
        return;
    }
    out = btkSocketAddressToText(peer);
}

bool btkSocket::SetReceiveBufferSize(int bytes) {
    if (handle >= 0 && vbp::SocketSetReceiveBuffer(handle, bytes)) return true;
    return false;
}

bool btkStreamSocket::SetNoDelay(bool on) {
    return handle >= 0 && vbp::SocketSetNoDelay(handle, on);
}

// Returns 0 when the socket is not open or the wait fails, 1 when exactly one requested condition
// is ready, and 2 otherwise. A time-out (count 0) therefore gives 2, as does a socket that is both
// readable and writable (count 2).
int btkSocket::WaitReady(int32_t seconds, int32_t microseconds, unsigned mask) {
    if (handle < 0) return 0; // select fails on a socket that is not open
    int64_t ns = vbp::kWaitForever;
    if (seconds != btkTimeVal::kInfinite) {
        // Widened before multiplying, since 3 seconds is already 3000000000 ns, beyond 32 bits. A
        // negative total is raised to 0 and does not wait.
        ns = int64_t(seconds) * 1000000000LL + int64_t(microseconds) * 1000LL;
        if (ns < 0) ns = 0;
    }
    vbp::WaitItem item = WaitOn(handle, mask);
    int r = vbp::WaitDescriptors(&item, 1, ns);
    if (r < 0) return 0;
    // A select over the three sets counts each set in which the socket is ready.
    unsigned ready = item.ready & item.want;
    int count = int(ready & 1u) + int((ready >> 1) & 1u) + int((ready >> 2) & 1u);
    return count == 1 ? 1 : 2;
}

int btkSocket::WaitReadyMs(int32_t milliseconds, unsigned mask) {
    // Splits the time into whole seconds and the rest: 1500 ms becomes 1 s and 500000
    // microseconds.
    return WaitReady(milliseconds / 1000, (milliseconds % 1000) * 1000, mask);
}

// --- btkStreamSocket ----------------------------------------------------------------------------

bool btkStreamSocket::Open(const char* host, int openPort, const btkTimeVal& timeout) {
    btkSocketAddress address;
    if (!btkMakeSocketAddress(&address, host, openPort)) return false;
    if (!Create(kStream)) return false;
    if (Connect(address, timeout)) return true;
    Close();
    return false;
}

// Needs a descriptor from Create. On failure it leaves closing to the caller, as Open does.
bool btkStreamSocket::Connect(const btkSocketAddress& address, const btkTimeVal& timeout) {
    int64_t ns = vbp::kWaitForever;
    if (!timeout.IsInfinite()) {
        ns = int64_t(timeout.seconds) * 1000000000LL + int64_t(timeout.microseconds) * 1000LL;
        if (ns < 0) ns = 0;
    }
    if (vbp::SocketConnect(handle, &address, sizeof address, ns)) return true;
    RecordError();
    return false;
}

bool btkStreamSocket::RecvRaw(void* buffer, int n, int* count, int oob) {
    return btkSocketRecv(handle, buffer, n, count, oob);
}

bool btkStreamSocket::SendRaw(const void* buffer, int n, int* count, int oob) {
    return btkSocketSend(handle, buffer, n, count, oob);
}

// Returns the byte count, or -1 with the error recorded. A count of 0 is passed on as success, and
// the stream channel reads it as the peer having closed.
int btkStreamSocket::Recv(void* buffer, int n, int oob) {
    int count = 0;
    if (RecvRaw(buffer, n, &count, oob)) return count;
    RecordError();
    return -1;
}

int btkStreamSocket::Send(const void* buffer, int n, int oob) {
    int count = 0;
    if (SendRaw(buffer, n, &count, oob)) return count;
    RecordError();
    return -1;
}

// --- btkDatagramSocket --------------------------------------------------------------------------

bool btkDatagramSocket::SendTo(const btkSocketAddress& address, const void* buffer, int n) {
    if (n < 0 || handle < 0) return false;
    {
        long r = vbp::SocketSendTo(handle, buffer, size_t(n), &address, sizeof address);
        // A datagram counts as sent only when all n bytes went out.
        if (r == n) return true;
        if (r >= 0) return false; // a partial datagram; the system recorded no error
    }
    RecordError();
    return false;
}

bool btkDatagramSocket::RecvFrom(btkSocketAddress& from, void* buffer, int n, int* count) {
    if (n < 0 || handle < 0) return false;
    {
        btkSocketAddress sender;
        unsigned len = sizeof sender;
        long r = vbp::SocketRecvFrom(handle, buffer, size_t(n), &sender, &len);
        // from and count are written only when data arrived with a full-size sender address. An
        // empty datagram (r of 0) is a success, and count may be null.
        if (r >= 0 && len == sizeof sender) {
            from = sender;
            if (count) *count = int(r);
            return true;
        }
        if (r >= 0) return false;
    }
    RecordError();
    return false;
}

bool btkDatagramSocket::OpenBroadcast() {
    if (!Create(kDatagram)) return false;
    if (vbp::SocketEnableBroadcast(handle)) return true;
    RecordError();
    return false;
}

bool btkDatagramSocket::OpenBroadcastBound() {
    // Port 0 lets the system pick a free port, which Bind then stores in port.
    return OpenBroadcast() && Bind(0, nullptr);
}
