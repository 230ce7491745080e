// The kernel's file stream and the client stream buffer file.
#include "vbase/kernelapi/KKStream.h"

#include "vbase/cip/xobject.h"
#include "vbase/kernelapi/KXException.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

KKStream::KKStream(const char* path) {
    const char* p = path ? path : "";
    size_t n = std::strlen(p) + 1;
    m_path = static_cast<char*>(std::malloc(n));
    if (m_path) std::memcpy(m_path, p, n);
}

KKStream::~KKStream() {
    DoClose();
    std::free(m_path);
}

bool KKStream::Open(const char* mode) {
    if (m_file) DoClose();
    if (!m_path || !mode) return false;
    m_file = ::fopen(m_path, mode);
    m_lastRead = false;
    return m_file != nullptr;
}

void KKStream::Read(xrchandle<KByteBuffer> buffer, int count) {
    if (!m_file || buffer.isNull()) return;
    int room = buffer->WritableCount();
    int n = count < 0 ? 0 : (count > room ? room : count);
    size_t got = n > 0 ? ::fread(buffer->GetBuffer(), 1, static_cast<size_t>(n), m_file) : 0;
    m_lastRead = true;
    buffer->SetCount(static_cast<int>(got));
}

bool KKStream::Write(xrchandle<KByteBuffer> buffer) {
    if (!m_file || buffer.isNull()) return false;
    if (m_lastRead && ::fseeko(m_file, 0, SEEK_CUR) != 0) return false;
    m_lastRead = false;
    int n = buffer->ReadableCount();
    size_t written = n > 0 ? ::fwrite(buffer->GetBuffer(), 1, static_cast<size_t>(n), m_file) : 0;
    bool flushed = ::fflush(m_file) == 0;
    // A count beyond the viewed bytes cannot be written whole.
    return flushed && written == static_cast<size_t>(n) && buffer->GetCount() == n;
}

int KKStream::GetPos() {
    if (!m_file) return -1;
    off_t pos = ::ftello(m_file);
    return pos < 0 || pos > INT_MAX ? -1 : static_cast<int>(pos);
}

bool KKStream::SetPos(int position) {
    if (!m_file) return false;
    m_lastRead = false;
    if (position == -1) return ::fseeko(m_file, 0, SEEK_END) == 0;
    if (position < 0) return false;
    return ::fseeko(m_file, position, SEEK_SET) == 0;
}

bool KKStream::DoClose() {
    if (!m_file) return false;
    bool ok = ::fclose(m_file) == 0;
    m_file = nullptr;
    return ok;
}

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
    if (m_stream.isNull()) return false;
    try {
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
    } catch (xthrowable* e) {
        xrcrelease(e);
        return false;
    }
}

bool kkClientIOBuf::Write(const void* memory, unsigned count) {
    if (m_stream.isNull()) return false;
    if (count > static_cast<unsigned>(INT_MAX - m_position)) return false;
    try {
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
    } catch (xthrowable* e) {
        xrcrelease(e);
        return false;
    }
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
    if (m_stream.isNull()) return false;
    try {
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
    } catch (xthrowable* e) {
        xrcrelease(e);
        return false;
    }
}

void kkClientIOBuf::DoClose() {
    m_stream = nullptr;
    unibuf::DoClose();
}
