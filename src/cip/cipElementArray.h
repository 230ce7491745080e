// The index rules of the object model's containers, and the element work that the typed sequences
// and the kernel lists share: both keep their elements one after another in an xbytearray.
#pragma once

#include "vbase/cip/cipXException.h"
#include "vbase/cip/xbytearray.h"
#include "vbase/cip/xobject.h"

#include <cstdint>

/// Raises cipXNegativeIndex for a negative index.
inline void cipCheckNotNegative(int index) {
    if (index < 0) ciphThrowNegativeIndex(index);
}

/// The elements of type E of a byte array, by index. Every index argument is checked for a negative
/// value first, in argument order. Only `get` checks the end; `set` and `insert` past the end
/// extend the array with default elements, and `remove` clips its range. Byte offsets are computed
/// in 64 bits, so no index wraps.
template <class E> class cipElementArray {
public:
    explicit cipElementArray(xbytearray& bytes) : bytes_(bytes) {}

    /// Byte offset of an element index.
    static uint64_t offsetOf(int index) { return static_cast<uint64_t>(index) * sizeof(E); }

    int size() const { return static_cast<int>(bytes_.byteCount() / sizeof(E)); }
    /// Element i; one at or past the end raises cipXInvalidSeqIndex with the owner and the index.
    const E& get(xobject* owner, int index) const {
        cipCheckNotNegative(index);
        const uint64_t at = offsetOf(index);
        if (at >= bytes_.byteCount()) ciphThrowInvalidSeqIndex(owner, index);
        return *reinterpret_cast<const E*>(bytes_.data() + at);
    }
    void set(int index, const E& value) {
        cipCheckNotNegative(index);
        bytes_.write(offsetOf(index), sizeof(E), &value);
    }
    /// Inserts the n elements at `from` before index i (the byte array reads a source in its own
    /// storage out first, so a container may insert itself); n = 0 only extends to the index.
    void insert(int index, const E* from, uint64_t n) {
        cipCheckNotNegative(index);
        bytes_.insert(offsetOf(index), n * sizeof(E), from);
    }
    /// Removes the elements from the lower index up to, not including, the higher one.
    void remove(int from, int to) {
        cipCheckNotNegative(from);
        cipCheckNotNegative(to);
        bytes_.remove(offsetOf(from), offsetOf(to));
    }
    /// Removes every element; the storage stays.
    void clear() { bytes_.remove(0, bytes_.byteCount()); }

private:
    xbytearray& bytes_;
};
