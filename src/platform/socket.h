/// \file
/// BSD sockets of the platform layer. Sockets are made close-on-exec, sends never raise SIGPIPE,
/// and calls interrupted by a signal are retried. Waits on sockets are in platform/poll.h.
#pragma once

#include <cstddef>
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

/// True when the text is a dotted IPv4 address of four decimal parts.
bool IsDottedIPv4(const char* text);
/// The first IPv4 address of the host name, as dotted text; false when it cannot be resolved.
bool ResolveIPv4(const char* host, std::string& dotted);
/// This machine's host name; false when it cannot be read.
bool LocalHostName(std::string& name);
/// The official (canonical) name of the host; false when it cannot be resolved.
bool CanonicalHostName(const char* host, std::string& name);

} // namespace vbp
