/*
 * Wraps the system's socket and name-lookup calls so that callers see plain results and a recorded
 * error. A failing socket call passes its errno through RecordSocketError, which translates it by
 * table before storing it as the last error. Transfers and accepts loop on EINTR, while a connect
 * waits for its outcome through WaitDescriptors. Connects and datagrams first pass
 * DestinationAllowed, which limits destinations only in builds with the guard. The lookups by name
 * or address just return false and store no error themselves.
 */
#include "platform/socket.h"

#include "platform/error.h"
#include "platform/poll.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace vbp {
namespace {

struct SocketErrnoRow {
    int err;
    uint32_t code;
};

// errno values of socket calls and the old platform's socket error numbers that stand for them.
const SocketErrnoRow kSocketErrnoTable[] = {
    {EINTR, 10004},       {EBADF, 10009},        {EACCES, 10013},      {EFAULT, 10014},
    {EINVAL, 10022},      {EMFILE, 10024},       {ENFILE, 10024},      {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036}, {EALREADY, 10037},     {ENOTSOCK, 10038},    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042}, {EPROTONOSUPPORT, 10043},
    {EOPNOTSUPP, 10045},  {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},    {ENETUNREACH, 10051},  {ENETRESET, 10052},   {ECONNABORTED, 10053},
    {ECONNRESET, 10054},  {ENOBUFS, 10055},      {ENOMEM, 10055},      {EISCONN, 10056},
    {ENOTCONN, 10057},    {EPIPE, 10058},        {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061},
    {EHOSTDOWN, 10064},   {EHOSTUNREACH, 10065},
};

// Takes the first row that matches. Several errno values may share a code, as EMFILE and ENFILE
// both give 10024. An errno without a row falls through to the general errno mapping.
void RecordSocketError(int err) {
    for (const SocketErrnoRow& r : kSocketErrnoTable)
        if (r.err == err) return SetLastError(r.code);
    SetLastErrorFromErrno(err);
}

// Process-wide switch that only DeclareOwnNetworkNamespace raises; nothing here lowers it again.
std::atomic<bool> gOwnNamespace{false};

// The guard of test builds: true when the destination may be reached. A refused destination is
// reported and recorded as "access denied".
bool DestinationAllowed(const void* address, unsigned length) {
#ifdef VB_TEST_NETWORK_GUARD
    if (gOwnNamespace.load(std::memory_order_acquire)) return true;
    const auto* in = static_cast<const sockaddr_in*>(address);
    // The length is tested first, so an address too short for sockaddr_in is refused without its
    // family being read.
    if (length >= sizeof(sockaddr_in) && in->sin_family == AF_INET) {
        const auto* b = reinterpret_cast<const uint8_t*>(&in->sin_addr);
        if (b[0] == 127) return true;
        std::fprintf(stderr, "network guard: refused destination %u.%u.%u.%u outside 127.0.0.0/8\n", b[0],
                     b[1], b[2], b[3]);
    } else {
        std::fprintf(stderr, "network guard: refused a destination that is not IPv4\n");
    }
    // The same number the table gives for EACCES. It is stored here because the callers return
    // failure without recording anything.
    SetLastError(10013);
    return false;
#else
    (void)address;
    (void)length;
    return true;
#endif
}

} // namespace

int SocketOpen(int family, int type, int protocol) {
    int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (s < 0) RecordSocketError(errno);
    return s;
}

// Passing a null address skips the peer's address. The length is written back only when both
// pointers are given, and it can exceed the buffer's size if the system had to cut the address
// short.
int SocketAccept(int s, void* address, unsigned* length) {
    socklen_t len = length ? socklen_t(*length) : 0;
    for (;;) {
        int r = ::accept4(s, static_cast<sockaddr*>(address), address ? &len : nullptr, SOCK_CLOEXEC);
        if (r >= 0) {
            if (length && address) *length = unsigned(len);
            return r;
        }
        if (errno == EINTR) continue;
        RecordSocketError(errno);
        return -1;
    }
}

// MSG_NOSIGNAL turns a write to a closed connection into EPIPE, recorded as 10058, instead of a
// signal that would end the process. The count may be smaller than n, so a caller with more to
// send must go on from there.
long SocketSend(int s, const void* buffer, size_t n, bool oob) {
    int flags = MSG_NOSIGNAL | (oob ? MSG_OOB : 0);
    for (;;) {
        ssize_t r = ::send(s, buffer, n, flags);
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        RecordSocketError(errno);
        return -1;
    }
}

long SocketRecv(int s, void* buffer, size_t n, bool oob) {
    for (;;) {
        ssize_t r = ::recv(s, buffer, n, oob ? MSG_OOB : 0);
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        RecordSocketError(errno);
        return -1;
    }
}

// Negative descriptors are ignored, so the result of a failed SocketOpen may be passed in. An
// interrupted close is not retried, because Linux has already released the number and another
// thread may be using it.
void SocketClose(int s) {
    if (s >= 0) ::close(s);
}

// Both branches end early when the connect is decided at once. Otherwise they meet at the wait
// below, which a negative timeoutNs leaves unlimited.
bool SocketConnect(int s, const void* address, unsigned length, int64_t timeoutNs) {
    if (!DestinationAllowed(address, length)) return false;
    const auto* a = static_cast<const sockaddr*>(address);
    if (timeoutNs < 0) {
        if (::connect(s, a, socklen_t(length)) == 0) return true;
        // An interrupted connect goes on in the background; wait for its outcome without limit.
        if (errno != EINTR) return RecordSocketError(errno), false;
    } else {
        // Non-blocking mode makes connect return at once with EINPROGRESS, so that the time limit
        // can be applied by the wait.
        int flags = ::fcntl(s, F_GETFL);
        if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return RecordSocketError(errno), false;
        int r = ::connect(s, a, socklen_t(length));
        // errno is saved before the flags are restored, since that fcntl call could overwrite it.
        int err = r == 0 ? 0 : errno;
        ::fcntl(s, F_SETFL, flags);
        if (r == 0) return true;
        if (err != EINPROGRESS && err != EINTR) return RecordSocketError(err), false;
    }
    WaitItem item;
    item.fd = s;
    item.want = kWaitWrite;
    int w = WaitDescriptors(&item, 1, timeoutNs);
    // No system call failed here, so the time-out is recorded by hand; ETIMEDOUT becomes 10060.
    if (w == 0) return RecordSocketError(ETIMEDOUT), false;
    if (w < 0) return RecordSocketError(EBADF), false;
    int err = 0;
    socklen_t len = sizeof err;
    // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected,
    // otherwise the errno of the failure, such as ECONNREFUSED, recorded as 10061.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) < 0) err = errno;
    if (err != 0) return RecordSocketError(err), false;
    return true;
}

bool SocketBind(int s, const void* address, unsigned length) {
    if (::bind(s, static_cast<const sockaddr*>(address), socklen_t(length)) == 0) return true;
    RecordSocketError(errno);
    return false;
}

// On entry *length must hold the buffer's size; it is changed only on success.
bool SocketLocalAddress(int s, void* address, unsigned* length) {
    socklen_t len = socklen_t(*length);
    if (::getsockname(s, static_cast<sockaddr*>(address), &len) != 0) return RecordSocketError(errno), false;
    *length = unsigned(len);
    return true;
}

bool SocketPeerAddress(int s, void* address, unsigned* length) {
    socklen_t len = socklen_t(*length);
    if (::getpeername(s, static_cast<sockaddr*>(address), &len) != 0) return RecordSocketError(errno), false;
    *length = unsigned(len);
    return true;
}

bool SocketSetReceiveBuffer(int s, int bytes) {
    if (::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0) return true;
    RecordSocketError(errno);
    return false;
}

// Splits the time into seconds and microseconds: 1500000000 ns gives 1 s and 500000 us. Zero or a
// negative value leaves both at 0, which turns the time-out off.
bool SocketSetReceiveTimeout(int s, int64_t ns) {
    timeval tv{};
    if (ns > 0) {
        tv.tv_sec = time_t(ns / 1000000000LL);
        tv.tv_usec = suseconds_t((ns % 1000000000LL) / 1000);
    }
    if (::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0) return true;
    RecordSocketError(errno);
    return false;
}

bool SocketListen(int s, int backlog) {
    if (::listen(s, backlog) == 0) return true;
    RecordSocketError(errno);
    return false;
}

bool SocketSetNoDelay(int s, bool on) {
    int v = on ? 1 : 0;
    if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) == 0) return true;
    RecordSocketError(errno);
    return false;
}

bool SocketEnableBroadcast(int s) {
    int on = 1;
    if (::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0) return true;
    RecordSocketError(errno);
    return false;
}

// The destination is checked on every call, as a datagram socket may send each message elsewhere.
// A refusal returns -1 with the error already recorded.
long SocketSendTo(int s, const void* buffer, size_t n, const void* address, unsigned length) {
    if (!DestinationAllowed(address, length)) return -1;
    for (;;) {
        ssize_t r =
            ::sendto(s, buffer, n, MSG_NOSIGNAL, static_cast<const sockaddr*>(address), socklen_t(length));
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        RecordSocketError(errno);
        return -1;
    }
}

long SocketRecvFrom(int s, void* buffer, size_t n, void* address, unsigned* length) {
    for (;;) {
        // Set anew for each try, because recvfrom uses it as both input and output.
        socklen_t len = socklen_t(*length);
        ssize_t r = ::recvfrom(s, buffer, n, 0, static_cast<sockaddr*>(address), &len);
        if (r >= 0) {
            *length = unsigned(len);
            return long(r);
        }
        if (errno == EINTR) continue;
        RecordSocketError(errno);
        return -1;
    }
}

bool IsDottedIPv4(const char* text) {
    if (!text) return false;
    int parts = 0;
    const char* p = text;
    for (;;) {
        int digits = 0, value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            // The limit of three digits also keeps value below 1000, so a long run of digits
            // cannot overflow it.
            if (++digits > 3) return false;
            ++p;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        if (*p == '\0') return parts == 4;
        if (*p != '.' || parts == 4) return false;
        ++p;
    }
}

// Takes the first entry that converts to text; dotted keeps its old value on failure.
bool ResolveIPv4(const char* host, std::string& dotted) {
    if (!host || !*host) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
    char text[INET_ADDRSTRLEN] = {};
    bool ok = false;
    for (addrinfo* a = list; a && !ok; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        auto* in = reinterpret_cast<sockaddr_in*>(a->ai_addr);
        ok = ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    }
    ::freeaddrinfo(list);
    if (ok) dotted = text;
    return ok;
}

bool LocalHostName(std::string& name) {
    char buf[256];
    if (::gethostname(buf, sizeof buf) != 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    // A name that was cut to fit may come back without its terminator.
    buf[sizeof buf - 1] = '\0';
    name = buf;
    return true;
}

bool CanonicalHostName(const char* host, std::string& name) {
    if (!host || !*host) return false;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return false;
    // The resolver puts the canonical name in the first entry only. The text belongs to the list,
    // so it is copied before the list is freed.
    bool ok = list->ai_canonname && *list->ai_canonname;
    if (ok) name = list->ai_canonname;
    ::freeaddrinfo(list);
    return ok;
}

bool ReverseLookupIPv4(const uint8_t address[4], std::string& name) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    // The four bytes already stand in network order, so they are copied without swapping.
    std::memcpy(&in.sin_addr, address, 4);
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the lookup fail when there is no name, where it would otherwise return the
    // address as digits.
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, host, sizeof host, nullptr, 0,
                      NI_NAMEREQD) != 0)
        return false;
    name = host;
    return true;
}

void DeclareOwnNetworkNamespace() {
    gOwnNamespace.store(true, std::memory_order_release);
}

bool NetworkGuardActive() {
#ifdef VB_TEST_NETWORK_GUARD
    return true;
#else
    return false;
#endif
}

} // namespace vbp
