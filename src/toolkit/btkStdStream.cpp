// Buffers over handles and the process's standard channels.
#include "vbase/toolkit/btkStdStream.h"

#include "vbase/toolkit/btkOS.h"

// Connects stream buffers to the process's standard handles. Each channel makes its own buffer,
// installs it with SetStreamBuf and deletes it at the end. An input of 0 bytes becomes -1 because
// the base buffer takes 0 as nothing yet and would ask again.
long btkHandleIStreamBuf::Read(char* destination, uint32_t n) {
    long got = btkReadHandle(handle_, destination, n);
    return got == 0 ? -1 : got; // nothing read: the end of the input
}

namespace {

btkHandle HandleOfKind(int kind) {
    switch (kind) {
    case 0:
        return btkStdOutHandle();
    case 1:
        return btkStdErrHandle();
    default:
        return btkInvalidHandle;
    }
}

} // namespace

btkHandleOStreamBuf::btkHandleOStreamBuf(int kind) : handle_(HandleOfKind(kind)) {
    size = kSize;
}

long btkHandleOStreamBuf::Write(const char* source, uint32_t n) {
    if (handle_ < 0) return -1;
    return btkWriteHandle(handle_, source, n);
}

btkStdInStream::btkStdInStream() : buf_(new btkHandleIStreamBuf(btkStdInHandle())) {
    SetStreamBuf(buf_);
}

btkStdInStream::~btkStdInStream() {
    delete buf_;
}

btkHandle btkStdInStream::GetIHandle() {
    return buf_->Handle();
}

btkWaitSource* btkStdInStream::NewInputWaitSource() {
    return new btkStdinWaitSource(buf_->Handle(), btkStdinWaitSource::kConsole);
}

std::streambuf* btkStdInStream::InputView() {
    // The view is filled first only when the check reports input; otherwise it shows just what is
    // already buffered.
    return ViewOf(buf_, btkConsoleKeyPending(buf_->Handle()));
}

btkStdOutStream::btkStdOutStream(int which) : buf_(new btkHandleOStreamBuf(which)) {
    SetStreamBuf(buf_);
}

btkStdOutStream::~btkStdOutStream() {
    // Pending output must be written while the buffer still exists.
    buf_->pubsync();
    delete buf_;
}

btkHandle btkStdOutStream::GetOHandle() {
    return buf_->Handle();
}
