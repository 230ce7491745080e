// The kernel's file stream.
#include "vbase/kernelapi/KKStream.h"

#include "vbase/cip/xobject.h"
#include "vbase/kernelapi/KXException.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>

// Reads and writes byte buffers through a C FILE on a path that is copied at construction; the
// file itself is opened only by Open. Reads and writes share one file position, and m_lastRead
// records that a read came last. Without an open file, calls do nothing or report failure. The
// destructor closes the file and frees the path.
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
    // A request for 100 bytes with room for 64 reads 64, and a negative count reads none.
    int n = count < 0 ? 0 : (count > room ? room : count);
    size_t got = n > 0 ? ::fread(buffer->GetBuffer(), 1, static_cast<size_t>(n), m_file) : 0;
    m_lastRead = true;
    // The count becomes the bytes actually read, which is how a caller learns of a short read or
    // the end of the file.
    buffer->SetCount(static_cast<int>(got));
}

bool KKStream::Write(xrchandle<KByteBuffer> buffer) {
    if (!m_file || buffer.isNull()) return false;
    // C requires a positioning call between a read and a following write on the same stream;
    // moving by zero satisfies it and keeps the place.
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
    // Position -1 means the end of the file; other negative values are refused.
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
