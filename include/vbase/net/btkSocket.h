/// \file
/// IPv4 sockets: a base that owns one socket handle and keeps the last error as a toolkit code, a
/// TCP socket and a UDP socket; IPv4 address texts and socket-address records.
///
/// No operation throws. Failures return false (or -1) and leave the mapped error in `error`.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkTime.h"

#include <cstdint>

class btkString;

/// The 16-byte IPv4 socket-address record: family 2, port in network order, the four address
/// bytes (first number first) and eight zero bytes.
struct btkSocketAddress {
    uint16_t family = 0;
    uint16_t port = 0; ///< network order
    uint8_t address[4] = {0, 0, 0, 0};
    uint8_t zero[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(btkSocketAddress) == 16, "the IPv4 socket-address record is 16 bytes");

/// Toolkit error code recorded when the system has no buffer space for a socket operation.
constexpr int32_t kBtkSocketErrNoBuffers = 65;

VB_BEGIN_C
/// The toolkit error code of a platform (socket or system) error number; 4 for any number the map
/// does not hold.
VB_API int32_t btkSocketErrorFromCode(uint32_t platformError);
/// True only for exactly four numbers separated by dots, nothing after them, each 0..255. Numbers
/// are decimal, octal with a leading 0, or hexadecimal with a leading 0x.
VB_API bool btkParseDotted(const char* text, int out[4]);
/// Stores the four numbers of a dotted text as the address bytes; false when it does not parse.
VB_API bool btkParseDottedAddress(btkSocketAddress* address, const char* text);
/// The address of a dotted text or else of the host name's first IPv4 address; family 2 and the
/// port in network order. False when the name is unknown.
VB_API bool btkMakeSocketAddress(btkSocketAddress* address, const char* host, int port);
/// Sets family 2 and the port in network order; the address bytes are kept.
VB_API void btkSetSocketAddressPort(btkSocketAddress* address, int port);
VB_END_C

/// "%d.%d.%d.%d" of the four address bytes.
VB_API btkString btkAddressToText(const uint8_t address[4]);
VB_API btkString btkSocketAddressToText(const btkSocketAddress& address);

/// A socket handle with its local port and last error.
class VB_API btkSocket {
public:
    enum { kStream = 1, kDatagram = 2 };

    btkSocket() = default;
    btkSocket(const btkSocket&) = delete;
    btkSocket& operator=(const btkSocket&) = delete;
    virtual ~btkSocket();
    /// Called just before the handle is closed.
    virtual void OnClose() {}
    /// Called when a handle has been obtained.
    virtual void OnOpen() {}

    /// Sets error to 1 and opens an IPv4 socket of the type (kStream or kDatagram), close-on-exec.
    bool Create(int type);
    void Close();
    /// Binds to the host's address (when a non-empty text is given) or the wildcard address with the
    /// port (0: chosen by the system), then stores the bound port.
    bool Bind(int port, const char* host);
    /// Accepts one pending connection into the target, whose previous handle is closed first.
    bool AcceptInto(btkSocket& target);
    /// The peer's IPv4 address as dotted text (empty when there is no peer).
    void GetPeerAddress(btkString& out);
    bool SetReceiveBufferSize(int bytes);
    /// Waits on the socket for reading (mask bit 1), writing (bit 2) and exceptions (bit 4); seconds
    /// 0x7fffffff: no limit. 1 when exactly one condition is ready, 0 when the wait fails, else 2
    /// (the time passed, or several conditions are ready).
    int WaitReady(int32_t seconds, int32_t microseconds, unsigned mask);
    int WaitReadyMs(int32_t milliseconds, unsigned mask);

    int32_t port = 0;  ///< the local port after a bind
    int handle = -1;   ///< the socket descriptor, -1 when none
    int32_t error = 1; ///< the last error as a toolkit code

protected:
    /// Records the error of the platform call that just failed.
    void RecordError();
};

/// A TCP socket.
class VB_API btkStreamSocket : public btkSocket {
public:
    /// Resolves host and port, creates the socket and connects within the time-out.
    bool Open(const char* host, int port, const btkTimeVal& timeout);
    /// Connects within the time-out (infinite: as long as the system's connect takes).
    virtual bool Connect(const btkSocketAddress& address, const btkTimeVal& timeout);
    virtual bool RecvRaw(void* buffer, int n, int* count, int oob);
    virtual bool SendRaw(const void* buffer, int n, int* count, int oob);
    /// The count moved (0 on receive: the peer closed), or -1 with the error recorded.
    int Recv(void* buffer, int n, int oob);
    int Send(const void* buffer, int n, int oob);
    /// Sends each write at once instead of waiting to fill a segment: a request or reply that ends
    /// in a small piece does not wait for the peer's acknowledgement. Nothing changes on the wire.
    bool SetNoDelay(bool on);
};

/// A UDP socket.
class VB_API btkDatagramSocket : public btkSocket {
public:
    /// True when all n bytes were sent.
    bool SendTo(const btkSocketAddress& address, const void* buffer, int n);
    /// True when a datagram came from an IPv4 sender; its byte count goes to count.
    bool RecvFrom(btkSocketAddress& from, void* buffer, int n, int* count);
    /// A datagram socket allowed to send to broadcast addresses.
    bool OpenBroadcast();
    /// As OpenBroadcast, then bound to the wildcard address and a port of the system's choice.
    bool OpenBroadcastBound();
};
