// A client stream as an in-process buffer file.
#include "vbase/unifiles/kkClientIOBuf.h"

#include "vbase/cip/xobject.h"
#include "vbase/kernelapi/KByteBuffer.h"

#include <climits>
#include <cstdint>

namespace {

// Runs a transfer with the client stream; false without a stream. An exception of the stream is
// released and the transfer fails, so no exception leaves the file.
template <class Transfer> bool WithStream(const xrchandle<KCStream>& stream, Transfer transfer) {
    if (stream.isNull()) return false;
    try {
        return transfer();
    } catch (xthrowable* e) {
        xrcrelease(e);
        return false;
    }
}

} // namespace

kkClientIOBuf::kkClientIOBuf(xrchandle<KCStream> stream) : m_stream(stream) {
    if (!m_stream.isNull()) m_stream->SetPos(0);
}

kkClientIOBuf::~kkClientIOBuf() {
    Close();
    m_stream = nullptr;
}

void kkClientIOBuf::Seek() {
    if (m_streamKnown && m_position == m_streamPosition) return;
    m_stream->SetPos(m_position);
    m_streamPosition = m_position;
    m_streamKnown = true;
}

bool kkClientIOBuf::Read(void* memory, unsigned count, unsigned& readCount) {
    return WithStream(m_stream, [&] {
        int want = count > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(count);
        auto* bytes = static_cast<unsigned char*>(memory);
        xrchandle<KByteBuffer> view(new KByteBuffer(bytes, want, 0));
        Seek();
        // A read that starts inside the known size stops at it.
        if (m_streamPosition < m_size && m_streamPosition + static_cast<int64_t>(want) >= m_size)
            want = m_size - m_streamPosition;
        m_stream->Read(view, want);
        int got = view->GetCount();
        if (got < 0) got = 0;
        if (got > want) got = want;
        readCount = static_cast<unsigned>(got);
        m_streamPosition += got;
        m_position = m_streamPosition;
        if (m_streamPosition > m_size) m_size = m_streamPosition;
        return true;
    });
}

bool kkClientIOBuf::Write(const void* memory, unsigned count) {
    if (count > static_cast<unsigned>(INT_MAX - m_position)) return false;
    return WithStream(m_stream, [&] {
        int n = static_cast<int>(count);
        auto* bytes = static_cast<unsigned char*>(const_cast<void*>(memory));
        xrchandle<KByteBuffer> view(new KByteBuffer(bytes, n, n));
        Seek();
        if (!m_stream->Write(view)) {
            // The stream may have moved by any amount: re-seek before the next transfer.
            m_streamKnown = false;
            return false;
        }
        m_streamPosition += n;
        m_position = m_streamPosition;
        if (m_streamPosition > m_size) m_size = m_streamPosition;
        return true;
    });
}

bool kkClientIOBuf::GetPos(long& position) {
    position = m_position;
    return true;
}

bool kkClientIOBuf::SetPos(long position) {
    if (position != -1) {
        if (position < 0 || position > INT_MAX) return false;
        m_position = static_cast<int>(position);
        return true;
    }
    return WithStream(m_stream, [&] {
        m_stream->SetPos(-1);
        int end = m_stream->GetPos();
        if (end < 0) {
            m_streamKnown = false;
            return false;
        }
        m_streamPosition = end;
        m_streamKnown = true;
        m_position = m_streamPosition;
        return true;
    });
}

void kkClientIOBuf::DoClose() {
    m_stream = nullptr;
    unibuf::DoClose();
}
