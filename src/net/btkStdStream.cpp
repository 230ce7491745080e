// The process's standard channels as buffered stream objects.
#include "vbase/net/btkStdStream.h"

#include "vbase/toolkit/btkOS.h"

// Buffers the process's standard input, output and error handles. Reading refills an empty buffer
// from the handle, and a failed read counts as the end of input. Output collects until the buffer
// overflows or is synced, and both paths go through Drain. The stream objects own their buffers.
btkStdInBuf::int_type btkStdInBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    long n = btkReadHandle(handle_, buf_, kSize);
    if (n <= 0) return traits_type::eof();
    setg(buf_, buf_, buf_ + n);
    return traits_type::to_int_type(*gptr());
}

// Empties the buffer even when the write falls short, and reports success only if every pending
// byte was written.
bool btkStdOutBuf::Drain() {
    long pending = long(pptr() - pbase());
    if (pending == 0) return true;
    long n = btkWriteHandle(handle_, pbase(), static_cast<unsigned long>(pending));
    setp(buf_, buf_ + kSize);
    return n == pending;
}

btkStdOutBuf::int_type btkStdOutBuf::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int btkStdOutBuf::sync() {
    return Drain() ? 0 : -1;
}

btkStdInStream::btkStdInStream() : buf_(new btkStdInBuf(btkStdInHandle())) {}

btkStdInStream::~btkStdInStream() {
    delete buf_;
}

btkHandle btkStdInStream::GetIHandle() {
    return buf_->Handle();
}

btkStdOutStream::btkStdOutStream(int which)
    : buf_(new btkStdOutBuf(which == 1 ? btkStdErrHandle() : btkStdOutHandle())) {}

btkStdOutStream::~btkStdOutStream() {
    delete buf_;
}

btkHandle btkStdOutStream::GetOHandle() {
    return buf_->Handle();
}
