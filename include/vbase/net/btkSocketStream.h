/// \file
/// The typed data stream over one TCP connection, and the client side of the session handshake.
///
/// A `btkSocketStream` is a timed data stream (btkDataStream.h) whose source and sink are a
/// `btkSocketStreamBuf` over its socket, with the network codec for every value. Compared to a plain
/// `btkDataStream` over a memory buffer, it can wait for input, peek at what has arrived without
/// consuming it, give up a read after a time-out, and report a peer that closed or a socket error
/// through its state bits (end of file, or bad when the read timed out or the socket recorded an
/// error).
///
/// `btkConnectSession` opens a connection and sends the session byte 'R', which asks the server to
/// start a session for it (btkServerSocket.h).
#pragma once

#include "vbase/export.h"
#include "vbase/net/btkSocket.h"
#include "vbase/toolkit/btkDataStream.h"
#include "vbase/toolkit/btkEvent.h"
#include "vbase/toolkit/btkObject.h"
#include "vbase/toolkit/btkStreamBuf.h"
#include "vbase/toolkit/btkString.h"

#include <cstdint>

/// The target of a connection: a port and a host name or dotted address.
class VB_API btkHostAddress : public btkObject {
public:
    /// A null host stands for the local host, whose name is stored (empty when it cannot be read).
    btkHostAddress(int32_t port, const char* host);

    int32_t port;
    btkString host;
};

/// The session byte that asks a server to start a session.
constexpr uint8_t kBtkSessionStart = 'R';
/// The session byte that asks a server to stop serving.
constexpr uint8_t kBtkSessionStop = 'S';

/// The channel over one stream socket: a bidirectional buffer of 4096 bytes per direction (one block
/// of 8192), a read time-out (infinite at first) and the flag that the last read timed out. The
/// socket is not owned.
class VB_API btkSocketStreamBuf : public btkStreamChannel {
public:
    static constexpr uint32_t kSize = 4096;

    explicit btkSocketStreamBuf(btkStreamSocket* socket);
    ~btkSocketStreamBuf() override;

    /// Ready when the socket is readable.
    btkWaitSource* NewInputWaitSource() override;
    /// Ready when the socket is writable.
    btkWaitSource* NewOutputWaitSource() override;
    /// The read time-out; seconds 0x7fffffff: no limit.
    void SetTimeout(int32_t seconds, int32_t microseconds) override;
    btkTimeVal GetTimeout() const override { return timeout_; }
    /// True when the last read from the socket gave up after the time-out.
    bool TimedOut() const override { return timedOut_; }

    btkStreamSocket* GetSocket() const { return socket_; }
    /// The buffer in which bytes wait to be read and to be sent.
    btkIOStreamBuf& GetBuffer();

protected:
    /// When the socket is readable right now, one receive first; then a view over the unread bytes.
    std::streambuf* InputView() override;
    void ReleaseInputView() override {}
    /// When the socket is writable right now, one send of the pending output first; then a view
    /// over what is still pending.
    std::streambuf* OutputView() override;
    void ReleaseOutputView() override {}

private:
    class Buffer;
    long ReadSocket(char* destination, uint32_t n);
    long WriteSocket(const char* source, uint32_t n);

    Buffer* buffer_;
    btkStreamSocket* socket_;
    btkTimeVal timeout_{btkTimeVal::kInfinite, 0};
    bool timedOut_ = false;
    btkStreamBufView outView_;
};

/// The data stream over one TCP connection, with the network codec. It owns its socket and its
/// buffer from `Attach` on, and answers no platform handle.
class VB_API btkSocketStream : public btkTimedDataStream, public btkIHandle, public btkOHandle {
public:
    btkSocketStream() = default;
    /// Closes the stream: pending output is sent, then the connection is closed.
    ~btkSocketStream() override;
    btkSocketStream(const btkSocketStream&) = delete;
    btkSocketStream& operator=(const btkSocketStream&) = delete;

    /// Takes the connected socket (closing what the stream held before): the stream is open and
    /// good.
    virtual void Attach(btkStreamSocket* socket);
    /// Connects a new socket (`MakeSocket`) to the address within the time-out and attaches it.
    /// False, with nothing left behind, when the host is unknown or the connect fails.
    virtual bool Connect(const btkHostAddress& address, const btkTimeVal& timeout);
    /// A new unconnected socket.
    virtual btkStreamSocket* MakeSocket();

    /// An end of file after the socket recorded an error, or after the read timed out, is bad.
    uint32_t SetState(uint32_t bits) override;

    btkHandle GetIHandle() override { return btkInvalidHandle; }
    btkHandle GetOHandle() override { return btkInvalidHandle; }

    btkStreamSocket* GetSocket() const { return socket_; }
    btkSocketStreamBuf* GetChannel() const { return buffer_; }

protected:
    /// Sends the pending output, then deletes the buffer and the socket (closing the connection).
    bool DoClose() override;

private:
    btkStreamSocket* socket_ = nullptr;
    btkSocketStreamBuf* buffer_ = nullptr;
};

/// The client side of the session handshake: connects, sends 'R' and flushes. True when the stream is
/// good afterwards; false, with the stream closed, when the connect failed.
VB_API bool btkConnectSession(btkSocketStream& stream, const btkHostAddress& address,
                              const btkTimeVal& timeout);
