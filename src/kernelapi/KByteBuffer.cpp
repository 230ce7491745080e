// The byte-buffer view: bounds-checked access to a caller's memory.
#include "vbase/kernelapi/KByteBuffer.h"

#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/xrtti.h"
#include "vbase/cip/xsequence.h"
#include "vbase/kernelapi/KXException.h"

namespace {
constexpr cipStructDesc kByteBuffer = {
    "KBase::ByteBuffer", true, {}, {CIP_ATTR(KByteBuffer, "Count", cipGetRtti_int, 0, GetCount)}};

/// The code of a byte-buffer index outside the buffer.
constexpr int kBadByteIndex = 17;
} // namespace

KK_DEFINE_CLASS(KByteBuffer, kByteBuffer, xobject)

int KByteBuffer::ReadableCount() const {
    int n = WritableCount();
    return m_count < n ? (m_count < 0 ? 0 : m_count) : n;
}

int KByteBuffer::WritableCount() const {
    return m_data && m_capacity > 0 ? m_capacity : 0;
}

int KByteBuffer::Get(int index) const {
    // The count may have been set past the capacity: only viewed bytes are ever read.
    if (index < 0 || index >= ReadableCount()) ThrowInvalidArg(1, kBadByteIndex);
    return m_data[index];
}

void KByteBuffer::Set(int index, int value) {
    if (index < 0 || index >= WritableCount()) ThrowInvalidArg(1, kBadByteIndex);
    m_data[index] = static_cast<unsigned char>(value & 0xFF);
    if (index >= m_count) m_count = index + 1;
}

void KByteBuffer::SetBytes(xrchandle<xintsequence> values) {
    if (values.isNull()) ThrowInvalidArg(1, 0);
    int n = values->size();
    if (n > WritableCount()) ThrowInvalidArg(1, kBadByteIndex);
    for (int i = 0; i < n; ++i)
        m_data[i] = static_cast<unsigned char>(values->get(i) & 0xFF);
    m_count = n;
}

xrchandle<xintsequence> KByteBuffer::GetBytes() const {
    int n = ReadableCount();
    if (n <= 0) return nullptr;
    xrchandle<xintsequence> bytes(xintsequence::create());
    // From the last index down: the first set extends the sequence once to its full length.
    for (int i = n - 1; i >= 0; --i)
        bytes->set(i, m_data[i]);
    return bytes;
}

xrchandle<KByteBuffer> kkBaseCommonFuncs::CreateByteBuffer(unsigned char* data, int capacity, int count) {
    return xrchandle<KByteBuffer>(new KByteBuffer(data, capacity, count));
}
