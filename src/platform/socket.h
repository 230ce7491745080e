/// \file
/// BSD sockets of the platform layer. Sockets are made close-on-exec, sends never raise SIGPIPE,
/// and calls interrupted by a signal are retried. Waits on sockets are in platform/poll.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vbp {

/// socket(2) with close-on-exec; -1 on failure.
int SocketOpen(int family, int type, int protocol);
/// accept(2) with close-on-exec. The address buffer and its in/out length may be null.
int SocketAccept(int s, void* address, unsigned* length);
/// Sends (urgent data when oob); the count, or -1.
long SocketSend(int s, const void* buffer, size_t n, bool oob);
/// Receives (urgent data when oob); the count (0 at the end), or -1.
long SocketRecv(int s, void* buffer, size_t n, bool oob);
void SocketClose(int s);

// Failures of the calls above and below record the socket error numbers of the old platform's
// socket library (10055 no buffer space, 10054 connection reset, 10060 timed out, ...), so that
// callers map socket failures apart from file failures.

/// connect(2) with a time limit in nanoseconds (kWaitForever of poll.h: the system's own limit);
/// the socket is back in blocking mode afterwards. False on failure or when the time passed.
bool SocketConnect(int s, const void* address, unsigned length, int64_t timeoutNs);
bool SocketBind(int s, const void* address, unsigned length);
/// The socket's own (getsockname) or its peer's (getpeername) address; length is in/out.
bool SocketLocalAddress(int s, void* address, unsigned* length);
bool SocketPeerAddress(int s, void* address, unsigned* length);
/// Sets the receive buffer size (SO_RCVBUF) in bytes.
bool SocketSetReceiveBuffer(int s, int bytes);
/// Sends small segments at once instead of gathering them (TCP_NODELAY).
bool SocketSetNoDelay(int s, bool on);
/// Allows sending to broadcast addresses (SO_BROADCAST).
bool SocketEnableBroadcast(int s);
/// Makes receives give up after the nanoseconds (SO_RCVTIMEO; 0: never); a receive that gives up
/// fails with 10035.
bool SocketSetReceiveTimeout(int s, int64_t ns);
/// Puts a bound stream socket into the listening state with the backlog.
bool SocketListen(int s, int backlog);
/// sendto(2) and recvfrom(2); the count, or -1. The sender's address length is in/out.
long SocketSendTo(int s, const void* buffer, size_t n, const void* address, unsigned length);
long SocketRecvFrom(int s, void* buffer, size_t n, void* address, unsigned* length);

/// True when the text is a dotted IPv4 address of four decimal parts.
bool IsDottedIPv4(const char* text);
/// The first IPv4 address of the host name, as dotted text; false when it cannot be resolved.
bool ResolveIPv4(const char* host, std::string& dotted);
/// This machine's host name; false when it cannot be read.
bool LocalHostName(std::string& name);
/// The official (canonical) name of the host; false when it cannot be resolved.
bool CanonicalHostName(const char* host, std::string& name);
/// The host name of an IPv4 address (four bytes, first number first) by a reverse lookup; false
/// when none is found.
bool ReverseLookupIPv4(const uint8_t address[4], std::string& name);

/// Builds made with VB_TEST_NETWORK_GUARD refuse connects and datagrams to any destination outside
/// 127.0.0.0/8, with a report on standard error and error 10013, unless the process has declared
/// that it runs in a network namespace of its own. Other builds send anywhere and the declaration
/// changes nothing.
void DeclareOwnNetworkNamespace();
/// True in builds with the guard.
bool NetworkGuardActive();

} // namespace vbp
