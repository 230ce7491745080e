// Typed data streams over a codec and stream buffers.
#include "vbase/toolkit/btkDataStream.h"

#include "vbase/toolkit/btkStreamBuf.h"
#include "vbase/toolkit/btkString.h"

namespace {

// The state bit of each codec result (index = result); results outside the table set nothing.
constexpr uint32_t kBitOfResult[] = {0, 0, btkDataStreamBase::kEof, btkDataStreamBase::kBad,
                                     btkDataStreamBase::kFail};

} // namespace

// --- base --------------------------------------------------------------------------------------------

btkDataStreamBase::~btkDataStreamBase() {
    open_ = false; // concrete streams have closed themselves already
}

// Closing twice is harmless: a stream that is not open answers true without running DoClose again.
// The open flag drops even when DoClose fails, so a failure is reported by that one call only.
bool btkDataStreamBase::Close() {
    if (!open_) return true;
    bool ok = DoClose();
    open_ = false;
    return ok;
}

// Bits only accumulate here, and the answer is the bits just passed, not the whole state.
uint32_t btkDataStreamBase::SetState(uint32_t bits) {
    state_ |= bits;
    return bits;
}

void btkDataStreamBase::Open(btkDataCodec* codec) {
    codec_ = codec;
    open_ = true;
    // Assigned directly because SetState can only add bits; errors from an earlier use end here.
    state_ = 0;
}

// The bounds test must come before the table look-up. For example, result 3 sets kBad and result 1
// sets nothing, while -1 or 5 returns before indexing.
void btkDataStreamBase::Apply(int result) {
    if (result < 0 || result >= int(sizeof kBitOfResult / sizeof kBitOfResult[0])) return;
    if (uint32_t bit = kBitOfResult[result]) SetState(bit);
}

// --- input -------------------------------------------------------------------------------------------

uint32_t btkIDataStream::ReadBytes(void* buffer, uint32_t n) {
    // A request for zero bytes leaves here, so its count of 0 is not mistaken for the end of the
    // input below.
    if (n == 0 || !Ready() || !source_) return 0;
    uint32_t got = GetCodec()->ReadBlock(buffer, n, source_);
    // A partial read sets no bit: asking for 100 bytes when 40 remain answers 40, and only a later
    // read that gets none sets kEof.
    if (got == 0) SetState(kEof);
    return got;
}

btkIDataStream& btkIDataStream::operator>>(uint8_t& value) {
    if (Ready() && source_) Apply(GetCodec()->ReadByte(&value, source_));
    return *this;
}

btkIDataStream& btkIDataStream::operator>>(int32_t& value) {
    if (Ready() && source_) Apply(GetCodec()->ReadInt(&value, source_));
    return *this;
}

btkIDataStream& btkIDataStream::operator>>(double& value) {
    if (Ready() && source_) Apply(GetCodec()->ReadDouble(&value, source_));
    return *this;
}

btkIDataStream& btkIDataStream::operator>>(btkString& value) {
    if (Ready() && source_) Apply(GetCodec()->ReadString(&value, source_, 0));
    return *this;
}

// --- output ------------------------------------------------------------------------------------------

btkODataStream& btkODataStream::WriteBytes(const void* buffer, uint32_t n) {
    if (n && Ready() && sink_) Apply(GetCodec()->WriteBlock(buffer, n, sink_));
    return *this;
}

btkODataStream& btkODataStream::operator<<(uint8_t value) {
    if (Ready() && sink_) Apply(GetCodec()->WriteByte(value, sink_));
    return *this;
}

btkODataStream& btkODataStream::operator<<(int32_t value) {
    if (Ready() && sink_) Apply(GetCodec()->WriteInt(value, sink_));
    return *this;
}

btkODataStream& btkODataStream::operator<<(double value) {
    if (Ready() && sink_) Apply(GetCodec()->WriteDouble(value, sink_));
    return *this;
}

btkODataStream& btkODataStream::operator<<(const char* text) {
    if (Ready() && sink_) Apply(GetCodec()->WriteString(text, sink_));
    return *this;
}

btkODataStream& btkODataStream::operator<<(const btkString& text) {
    return *this << text.Text();
}

btkODataStream& btkODataStream::operator<<(btkODataManip manip) {
    // Any state bit skips the manipulator, so a chained btkFlush does nothing after an error,
    // whereas a direct Flush() checks only for a sink.
    if (GetState() != 0) return *this;
    return manip(*this);
}

void btkODataStream::Flush() {
    if (sink_) sink_->pubsync();
}

btkODataStream& btkFlush(btkODataStream& s) {
    s.Flush();
    return s;
}

btkODataStream& btkEndl(btkODataStream& s) {
    // The cast picks the uint8_t overload; a plain 10 would go through the codec's WriteInt
    // instead.
    s << uint8_t(10);
    if (s.GetState() == 0) s.Flush();
    return s;
}

// --- both --------------------------------------------------------------------------------------------

void btkDataStream::Attach(std::streambuf* buffer, btkDataCodec* codec) {
    source_ = buffer;
    sink_ = buffer;
    // With a null codec only the buffers change; the codec, the open flag and the state bits stay
    // as they were.
    if (codec) {
        Open(codec);
        OnCodec(codec);
    }
}

// --- timed -------------------------------------------------------------------------------------------

void btkDataStreamEvent::Prepare() {
    btkStreamChannel* now = stream_->IsOpen() ? stream_->GetInputChannel() : nullptr;
    // The source is kept while the channel is unchanged, which makes the second Prepare, run by
    // WaitList, a no-op. A channel that has given no source yet is asked again.
    if (now == channel_ && (GetSource() || !now)) return;
    channel_ = now;
    // SetSource deletes the source it replaces, so no pointer to the old one may be kept across
    // this call.
    SetSource(now ? now->NewInputWaitSource() : nullptr);
}

btkTimedDataStream::~btkTimedDataStream() {
    delete event_;
}

void btkTimedDataStream::Attach(btkStreamChannel* channel, btkDataCodec* codec) {
    btkDataStream::Attach(channel ? channel->GetStreamBuf() : nullptr, codec);
    inChannel_ = channel;
    outChannel_ = channel;
}

bool btkTimedDataStream::WaitReadable(const btkTimeVal& timeout) {
    // Without an open stream there is nothing that could become ready: an infinite wait would never
    // end.
    if (!IsOpen() || !inChannel_) return false;
    if (!event_) event_ = new btkDataStreamEvent(this);
    // Wait prepares the event too, but the source must be known beforehand: WaitList skips an
    // event without one, and an infinite wait would then loop forever.
    event_->Prepare();
    if (!event_->GetSource()) return false;
    return event_->Wait(timeout);
}

// Reads one byte without touching the state bits; the outcome is only in the return value.
int btkTimedDataStream::Poll(uint8_t& value) {
    if (!inChannel_ || !GetCodec()) return kPollNoView;
    std::streambuf* view = inChannel_->BeginInput();
    if (!view) return kPollNoView;
    int r = GetCodec()->ReadByte(&value, view);
    // Ends the view before the result is examined, so every path that obtained one releases it.
    inChannel_->EndInput();
    // A short read means "nothing yet" only while the channel can still deliver; at its end
    // kShortRead itself is returned.
    if (r == btkDataCodec::kShortRead && !inChannel_->AtEnd()) return kPollNothingYet;
    return r;
}

bool btkTimedDataStream::TimedOut() const {
    return inChannel_ && inChannel_->TimedOut();
}

uint32_t btkTimedDataStream::SetState(uint32_t bits) {
    // An end of input caused by a timeout is recorded as kBad, with other bits kept: kEof | kFail
    // becomes kBad | kFail.
    if ((bits & kEof) && TimedOut()) bits = (bits & ~uint32_t(kEof)) | kBad;
    return btkDataStreamBase::SetState(bits);
}
