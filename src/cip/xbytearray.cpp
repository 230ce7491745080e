// The growable byte array: growth by doubling, gaps and removal through the element operations.
#include "vbase/cip/xbytearray.h"

#include <cstring>

namespace {

void* plainAllocate(xbytearray& a, uint32_t capacity) {
    void* p = std::realloc(a.data(), capacity);
    if (!p) throw std::bad_alloc(); // the old block stays with the array
    return p;
}
void plainNothing(xbytearray&, void*, uint32_t) {}
void plainCopy(xbytearray&, void* dst, const void* src, uint32_t bytes) {
    std::memmove(dst, src, bytes);
}

/// Refuses a byte count the array cannot hold, before anything changes.
void checkBytes(uint64_t bytes) {
    if (bytes > xbytearray::kMaxBytes) throw std::bad_alloc();
}

} // namespace

const xbytearrayOps xbytearrayPlainOps = {&plainAllocate, &plainNothing, &plainNothing, &plainCopy};

xbytearray::~xbytearray() {
    if (!data_) return;
    ops_->destroy(*this, data_, bytes_);
    std::free(data_);
}

bool xbytearray::inStorage(const void* p) const {
    auto u = reinterpret_cast<uintptr_t>(p);
    auto d = reinterpret_cast<uintptr_t>(data_);
    return data_ && u >= d && u < d + capacity_;
}

void xbytearray::copyBytes(char* dst, const void* src, uint64_t n) {
    if (n == 0) return;
    if (isPlain())
        std::memmove(dst, src, n);
    else
        ops_->copy(*this, dst, src, static_cast<uint32_t>(n));
}

void xbytearray::resize(uint64_t n) {
    uint64_t o = bytes_;
    if (n > o) {
        checkBytes(n);
        if (n > capacity_) {
            uint64_t c = capacity_ ? capacity_ : (initial_ ? initial_ : n);
            while (c < n)
                c *= 2; // c < 2n <= 2^32 - 2
            data_ = static_cast<char*>(ops_->allocate(*this, static_cast<uint32_t>(c)));
            capacity_ = static_cast<uint32_t>(c);
        }
        // Plain storage is not initialised by the allocation: new elements start as zero bytes
        // rather than whatever earlier, removed elements left there.
        if (isPlain()) std::memset(data_ + o, 0, n - o);
        bytes_ = static_cast<uint32_t>(n);
    } else if (n < o) {
        ops_->destroy(*this, data_ + n, static_cast<uint32_t>(o - n));
        ops_->construct(*this, data_ + n, static_cast<uint32_t>(o - n));
        bytes_ = static_cast<uint32_t>(n);
    }
}

void xbytearray::write(uint64_t offset, uint64_t n, const void* source) {
    checkBytes(offset + n);
    if (n && inStorage(source) && offset + n > capacity_) {
        // Growth replaces the storage: read the source out first.
        xbytearray copy(ops_, false, static_cast<uint32_t>(n));
        copy.write(0, n, source);
        write(offset, n, copy.data_);
        return;
    }
    if (offset + n > bytes_) resize(offset + n);
    copyBytes(data_ + offset, source, n);
}

void xbytearray::insert(uint64_t offset, uint64_t n, const void* source) {
    uint64_t o = bytes_;
    uint64_t end = std::max(o, offset) + n; // a gap past the end is filled with default elements
    checkBytes(end);
    if (n && inStorage(source)) {
        // The move and a growth would both change the source: read it out first.
        xbytearray copy(ops_, false, static_cast<uint32_t>(n));
        copy.write(0, n, source);
        insert(offset, n, copy.data_);
        return;
    }
    resize(end);
    if (offset < o) copyBytes(data_ + offset + n, data_ + offset, o - offset);
    copyBytes(data_ + offset, source, n);
}

void xbytearray::remove(uint64_t a, uint64_t b) {
    uint64_t o = bytes_;
    uint64_t lo = std::min(a, b);
    uint64_t hi = std::min(std::max(a, b), o);
    if (lo >= o) return;
    if (hi < o) copyBytes(data_ + lo, data_ + hi, o - hi);
    resize(o - (hi - lo));
}
