// The data stream over a TCP connection, its channel, and the client side of the session handshake.
#include "vbase/net/btkSocketStream.h"

#include "vbase/toolkit/btkOS.h"

#include <algorithm>
#include <cstring>

// The bidirectional buffer whose source and sink are the channel's socket.
class btkSocketStreamBuf::Buffer : public btkIOStreamBuf {
public:
    // The owner creates this buffer and deletes it in its own destructor, so the plain back
    // pointer outlives every use.
    explicit Buffer(btkSocketStreamBuf* owner) : owner_(owner) { size = kSize; }
    long Read(char* destination, uint32_t n) override { return owner_->ReadSocket(destination, n); }
    long Write(const char* source, uint32_t n) override { return owner_->WriteSocket(source, n); }
    /// One send of the pending output; the rest stays pending.
    void PushOnce() { MakeRoom(); }
    const char* PendingBegin() const { return pbase(); }
    const char* PendingEnd() const { return pptr(); }

protected:
    // Blocks of a buffer's size or more go between the socket and the caller's memory directly,
    // after what is buffered: the same bytes in the same order, without a copy through the buffer
    // and with fewer system calls.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        // Bytes already buffered are older than those in the socket, so they must be handed out
        // first.
        std::streamsize got = std::min<std::streamsize>(n, egptr() - gptr());
        if (got > 0) {
            std::memcpy(s, gptr(), size_t(got));
            gbump(int(got));
        }
        if (n - got >= std::streamsize(kSize)) {
            if (Pending() > 0 && sync() != 0) return got; // what was written goes out first
            // One receive may bring fewer bytes than asked for, so this repeats until less than a
            // buffer's size is missing. An end or error returns the count so far.
            while (n - got >= std::streamsize(kSize)) {
                long r =
                    owner_->ReadSocket(s + got, uint32_t(std::min<std::streamsize>(n - got, 0x7fffffff)));
                if (r <= 0) return got;
                got += r;
            }
        }
        // The remainder goes through the buffer, which can keep surplus bytes for the next read.
        return got + (got < n ? std::streambuf::xsgetn(s + got, n - got) : 0);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= std::streamsize(kSize)) return std::streambuf::xsputn(s, n);
        // Pending output must leave before the direct sends or the bytes would change order. If
        // that fails, 0 tells the caller that nothing of s was taken.
        if (Pending() > 0 && sync() != 0) return 0;
        std::streamsize done = 0;
        while (done < n) {
            long r = owner_->WriteSocket(s + done, uint32_t(std::min<std::streamsize>(n - done, 0x7fffffff)));
            if (r <= 0) break;
            done += r;
        }
        return done;
    }

private:
    btkSocketStreamBuf* owner_;
};

// --- btkHostAddress -------------------------------------------------------------------------------

btkHostAddress::btkHostAddress(int32_t p, const char* h) : port(p) {
    if (h)
        host = h;
    else if (!btkGetHostName(host))
        host = "";
}

// --- btkSocketStreamBuf ---------------------------------------------------------------------------

btkSocketStreamBuf::btkSocketStreamBuf(btkStreamSocket* socket) : buffer_(new Buffer(this)), socket_(socket) {
    SetStreamBuf(buffer_);
}

// Frees the buffer only; the socket belongs to the btkSocketStream, which deletes it on closing.
btkSocketStreamBuf::~btkSocketStreamBuf() {
    delete buffer_;
}

btkIOStreamBuf& btkSocketStreamBuf::GetBuffer() {
    return *buffer_;
}

btkWaitSource* btkSocketStreamBuf::NewInputWaitSource() {
    return new btkSocketWaitSource(socket_ ? socket_->handle : -1, btkSocketWaitSource::kRead);
}

btkWaitSource* btkSocketStreamBuf::NewOutputWaitSource() {
    return new btkSocketWaitSource(socket_ ? socket_->handle : -1, btkSocketWaitSource::kWrite);
}

// Limits the wait before each single socket read, not a whole transfer. WriteSocket does not use
// it.
void btkSocketStreamBuf::SetTimeout(int32_t seconds, int32_t microseconds) {
    timeout_ = btkTimeVal(seconds, microseconds);
}

std::streambuf* btkSocketStreamBuf::InputView() {
    bool readable = socket_ && socket_->handle >= 0 && btkSocketIsReadable(socket_->handle);
    return ViewOf(buffer_, readable);
}

std::streambuf* btkSocketStreamBuf::OutputView() {
    // Sends once, and only when the socket is writable. The view then covers what is still unsent
    // and points into the buffer itself.
    if (socket_ && socket_->handle >= 0 && btkSocketIsWritable(socket_->handle)) buffer_->PushOnce();
    outView_.Set(buffer_->PendingBegin(), buffer_->PendingEnd());
    return &outView_;
}

long btkSocketStreamBuf::ReadSocket(char* destination, uint32_t n) {
    // Cleared on every read, so the flag describes the latest one only.
    timedOut_ = false;
    if (!socket_ || socket_->handle < 0) return -1;
    if (!timeout_.IsInfinite() && !btkSocketWaitReadable(socket_->handle, timeout_)) {
        timedOut_ = true;
        return -1;
    }
    int want = n > 0x7fffffffu ? 0x7fffffff : int(n);
    int got = socket_->Recv(destination, want, 0);
    return got > 0 ? long(got) : -1; // 0: the peer closed the connection
}

long btkSocketStreamBuf::WriteSocket(const char* source, uint32_t n) {
    if (!socket_ || socket_->handle < 0) return -1;
    int want = n > 0x7fffffffu ? 0x7fffffff : int(n);
    return socket_->Send(source, want, 0);
}

// --- btkSocketStream ------------------------------------------------------------------------------

btkSocketStream::~btkSocketStream() {
    Close();
}

// Takes ownership of the socket. Closing first flushes and frees whatever the stream held before.
void btkSocketStream::Attach(btkStreamSocket* socket) {
    Close();
    socket_ = socket;
    buffer_ = new btkSocketStreamBuf(socket);
    btkTimedDataStream::Attach(buffer_, btkDataCodec::Network());
}

btkStreamSocket* btkSocketStream::MakeSocket() {
    return new btkStreamSocket;
}

// The old connection is closed before the new attempt, so a failure leaves the stream without a
// socket.
bool btkSocketStream::Connect(const btkHostAddress& address, const btkTimeVal& timeout) {
    Close();
    btkStreamSocket* s = MakeSocket();
    if (!s->Open(address.host.Text(), address.port, timeout)) {
        delete s;
        return false;
    }
    Attach(s);
    return true;
}

uint32_t btkSocketStream::SetState(uint32_t bits) {
    // Reports an end of data as kBad when the socket has recorded an error. A peer's normal close
    // or a read time-out records none, so kEof stays.
    if ((bits & kEof) && socket_ && socket_->error != 1) bits = (bits & ~uint32_t(kEof)) | kBad;
    return btkTimedDataStream::SetState(bits);
}

bool btkSocketStream::DoClose() {
    // Pending output must go out while the socket still exists. The pointers are cleared at the
    // end, so closing again finds nothing to free.
    if (buffer_) buffer_->GetBuffer().pubsync();
    // Source, sink and channels go before what they point to.
    btkTimedDataStream::Attach(nullptr, nullptr);
    delete buffer_;
    delete socket_;
    buffer_ = nullptr;
    socket_ = nullptr;
    return true;
}

bool btkConnectSession(btkSocketStream& stream, const btkHostAddress& address, const btkTimeVal& timeout) {
    if (!stream.Connect(address, timeout)) return false;
    // The flush matters: the server's OnConnection waits only a limited time for this byte, which
    // would otherwise sit in the buffer.
    stream << kBtkSessionStart << btkFlush;
    return bool(stream);
}
