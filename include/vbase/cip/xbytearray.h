/// \file
/// The growable byte array that carries the elements of the object model's sequences and lists.
///
/// An `xbytearray` holds elements of one fixed size in one block that grows by doubling from an
/// initial capacity and never shrinks. It knows nothing of the elements itself: a table of four
/// element operations (allocate, construct, destroy, copy) made by its owner does that work. All
/// offsets and counts are bytes; the owner multiplies its indices by its element size in 64 bits,
/// so no offset ever wraps. A byte count above 0x7FFFFFFF cannot be served and raises
/// std::bad_alloc before anything changes, as does a failed allocation.
#pragma once

#include "vbase/export.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

class xbytearray;

/// The element operations of a byte array; each receives the array, which it may read.
struct xbytearrayOps {
    /// Storage of the new capacity holding the current elements (the array's byte count of them).
    void* (*allocate)(xbytearray& array, uint32_t newCapacity);
    /// Default elements in the byte range.
    void (*construct)(xbytearray& array, void* at, uint32_t bytes);
    /// Destroys the elements of the byte range.
    void (*destroy)(xbytearray& array, void* at, uint32_t bytes);
    /// Copies the source elements over the destination ones; the ranges may overlap.
    void (*copy)(xbytearray& array, void* dst, const void* src, uint32_t bytes);
};

/// The operations of plain bytes: the block is resized in place and bytes move with one byte move.
/// The array moves plain bytes itself and fills new plain bytes with zeros.
VB_API extern const xbytearrayOps xbytearrayPlainOps;

/// The growable byte array.
class VB_API xbytearray {
public:
    /// The largest byte count an array holds.
    static constexpr uint64_t kMaxBytes = 0x7FFFFFFF;

    /// No storage yet; null operations mean plain bytes.
    xbytearray(const xbytearrayOps* ops, bool shrink, uint32_t initialCapacity) noexcept
        : ops_(ops ? ops : &xbytearrayPlainOps), initial_(initialCapacity), shrink_(shrink) {}
    xbytearray(const xbytearray&) = delete;
    xbytearray& operator=(const xbytearray&) = delete;
    /// Destroys the elements up to the byte count and frees the storage.
    ~xbytearray();

    /// Sets the byte count: growth doubles the capacity as needed; a shrink destroys the dropped
    /// elements and leaves default ones in their place.
    void resize(uint64_t bytes);
    /// Makes the byte count at least offset + n and copies the n source bytes of elements there.
    void write(uint64_t offset, uint64_t n, const void* source);
    /// Opens a gap of n bytes at the offset (default elements fill any room past the end first)
    /// and copies the source into it. The source may lie in the array's own storage.
    void insert(uint64_t offset, uint64_t n, const void* source);
    /// Removes the bytes between the two offsets (either order), clipped to the byte count.
    void remove(uint64_t a, uint64_t b);

    /// Appends n plain bytes when they fit in the storage held; false (nothing done) otherwise.
    bool appendInPlace(const void* source, uint32_t n) {
        if (!isPlain() || uint64_t{bytes_} + n > capacity_) return false;
        std::memcpy(data_ + bytes_, source, n);
        bytes_ += n;
        return true;
    }

    char* data() const { return data_; }
    uint32_t byteCount() const { return bytes_; }
    uint32_t capacity() const { return capacity_; }
    uint32_t initialCapacity() const { return initial_; }
    bool isPlain() const { return ops_ == &xbytearrayPlainOps; }

private:
    void copyBytes(char* dst, const void* src, uint64_t n);
    bool inStorage(const void* p) const;

    const xbytearrayOps* ops_;
    char* data_ = nullptr;
    uint32_t bytes_ = 0;
    uint32_t capacity_ = 0;
    uint32_t initial_;
    [[maybe_unused]] bool shrink_; // kept off by every owner: the capacity never falls
};

/// The element operations of a class type T whose default value holds nothing (nil strings,
/// uninit values, null handles): new storage is filled with defaults and the elements are
/// assigned over; copies assign element by element in the direction the overlap needs.
template <class T> struct xbytearrayElements {
    static void* allocate(xbytearray& a, uint32_t capacity) {
        void* block = std::malloc(capacity);
        if (!block) throw std::bad_alloc();
        construct(a, block, capacity);
        if (char* old = a.data()) {
            copy(a, block, old, std::min(a.byteCount(), capacity));
            destroy(a, old, a.byteCount());
            std::free(old);
        }
        return block;
    }
    static void construct(xbytearray&, void* at, uint32_t bytes) {
        T* t = static_cast<T*>(at);
        for (uint32_t i = 0, n = bytes / sizeof(T); i < n; ++i)
            new (t + i) T();
    }
    static void destroy(xbytearray&, void* at, uint32_t bytes) {
        T* t = static_cast<T*>(at);
        for (uint32_t i = 0, n = bytes / sizeof(T); i < n; ++i)
            t[i].~T();
    }
    static void copy(xbytearray&, void* dst, const void* src, uint32_t bytes) {
        T* d = static_cast<T*>(dst);
        const T* s = static_cast<const T*>(src);
        uint32_t n = bytes / sizeof(T);
        if (d == s) return;
        if (s > d) {
            for (uint32_t i = 0; i < n; ++i)
                d[i] = s[i];
        } else {
            for (uint32_t i = n; i-- > 0;)
                d[i] = s[i];
        }
    }
    static constexpr xbytearrayOps ops = {&allocate, &construct, &destroy, &copy};
};
