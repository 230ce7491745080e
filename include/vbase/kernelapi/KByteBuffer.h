/// \file
/// A view on a caller's memory {capacity, count, data}: the buffers that streams read into and
/// write from.
///
/// The buffer never allocates, copies or frees the bytes it views, and copies of a buffer share the
/// same memory; it must not outlive that memory. Reads stay inside the first min(count, capacity)
/// bytes and writes inside the capacity, whatever `SetCount` was given; null data views nothing.
#pragma once

#include "vbase/cip/xrchandle.h"
#include "vbase/export.h"
#include "vbase/kernelapi/kkClass.h"

class xintsequence;

class VB_API KByteBuffer : public virtual xobject {
    KK_DECLARE_CLASS(KByteBuffer);

public:
    /// Stores the three values unchanged.
    KByteBuffer(unsigned char* data, int capacity, int count)
        : m_capacity(capacity), m_count(count), m_data(data) {}
    KByteBuffer(const KByteBuffer&) = default;
    KByteBuffer& operator=(const KByteBuffer&) = default;

    unsigned char* GetBuffer() const { return m_data; }
    int GetCount() const { return m_count; }
    /// The capacity, in bytes.
    int GetCapacity() const { return m_capacity; }
    /// Stores the count without any check.
    void SetCount(int count) { m_count = count; }

    /// The byte at the index, 0 to 255; an index outside the bytes in use throws `KXInvalidArg`
    /// (1, 17).
    int Get(int index) const;
    /// Stores the low 8 bits of the value at the index and makes the count at least index + 1; an
    /// index outside the capacity throws `KXInvalidArg` (1, 17).
    void Set(int index, int value);
    /// Byte i becomes the low 8 bits of element i and the count the sequence's size; a sequence
    /// longer than the capacity throws `KXInvalidArg` (1, 17) and a null one (1, 0), changing nothing.
    void SetBytes(xrchandle<xintsequence> values);
    /// A new sequence of the bytes in use (0 to 255 each); a null handle when the count is 0 or less.
    xrchandle<xintsequence> GetBytes() const;

    /// The number of bytes that may be read: min(count, capacity), 0 for null data.
    int ReadableCount() const;
    /// The number of bytes that may be written: the capacity, 0 for null data.
    int WritableCount() const;

protected:
    KByteBuffer() : m_capacity(0), m_count(0), m_data(nullptr) {}

private:
    int m_capacity;
    int m_count;
    unsigned char* m_data;
};

/// Factories of the kernel's common values.
class VB_API kkBaseCommonFuncs {
public:
    /// A new buffer viewing the memory.
    static xrchandle<KByteBuffer> CreateByteBuffer(unsigned char* data, int capacity, int count);
};
