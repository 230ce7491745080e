#include "platform/socket.h"

#include "platform/error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vbp {

int SocketOpen(int family, int type, int protocol) {
    int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (s < 0) SetLastErrorFromErrno(errno);
    return s;
}

int SocketAccept(int s, void* address, unsigned* length) {
    socklen_t len = length ? socklen_t(*length) : 0;
    for (;;) {
        int r = ::accept4(s, static_cast<sockaddr*>(address), address ? &len : nullptr, SOCK_CLOEXEC);
        if (r >= 0) {
            if (length && address) *length = unsigned(len);
            return r;
        }
        if (errno == EINTR) continue;
        SetLastErrorFromErrno(errno);
        return -1;
    }
}

long SocketSend(int s, const void* buffer, size_t n, bool oob) {
    int flags = MSG_NOSIGNAL | (oob ? MSG_OOB : 0);
    for (;;) {
        ssize_t r = ::send(s, buffer, n, flags);
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        SetLastErrorFromErrno(errno);
        return -1;
    }
}

long SocketRecv(int s, void* buffer, size_t n, bool oob) {
    for (;;) {
        ssize_t r = ::recv(s, buffer, n, oob ? MSG_OOB : 0);
        if (r >= 0) return long(r);
        if (errno == EINTR) continue;
        SetLastErrorFromErrno(errno);
        return -1;
    }
}

void SocketClose(int s) {
    if (s >= 0) ::close(s);
}

bool IsDottedIPv4(const char* text) {
    if (!text) return false;
    int parts = 0;
    const char* p = text;
    for (;;) {
        int digits = 0, value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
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
    bool ok = list->ai_canonname && *list->ai_canonname;
    if (ok) name = list->ai_canonname;
    ::freeaddrinfo(list);
    return ok;
}

} // namespace vbp
