// Dynamic arrays, object arrays, their iterators and the standard comparators.
#include "vbase/toolkit/dsArray.h"

#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkStdMemAPI.h"
#include "vbase/toolkit/dbg.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kSource[] = "basictk/baselib/srcbase/dsarray";
// The floor for requested capacities and the start of the doubling in ShrinkTarget. Clear also
// shrinks larger storage back to it.
const uint32_t kMinCapacity = 64;

uint32_t MinCapacity(int capacity) {
    // The comparison is signed, so a negative request gives 64 instead of wrapping to a huge
    // capacity; 100 stays 100.
    return capacity > int(kMinCapacity) ? uint32_t(capacity) : kMinCapacity;
}

// Bytes for capacity elements of the size; 0 when the product does not fit.
size_t StorageBytes(uint64_t capacity, uint32_t elementSize) {
    size_t bytes;
    if (__builtin_mul_overflow(capacity, uint64_t(elementSize), &bytes)) return 0;
    return bytes;
}

} // namespace

// --- comparators --------------------------------------------------------------------------------

extern "C" int dsCompareString(const void* a, const void* b) {
    // The arguments point at the elements, which are themselves text pointers, hence the extra
    // dereference.
    auto* x = *static_cast<const unsigned char* const*>(a);
    auto* y = *static_cast<const unsigned char* const*>(b);
    // A null text sorts before every other text, and two nulls are equal.
    if (!x || !y) return (x != nullptr) - (y != nullptr);
    for (;; ++x, ++y) {
        if (*x != *y) return *x < *y ? -1 : 1;
        if (*x == 0) return 0;
    }
}

extern "C" int dsCompareInt(const void* a, const void* b) {
    intptr_t x = *static_cast<const intptr_t*>(a);
    intptr_t y = *static_cast<const intptr_t*>(b);
    // Comparing instead of subtracting avoids overflow for values far apart, such as the largest
    // word and -1.
    return (x > y) - (x < y);
}

// --- dsArrayBase --------------------------------------------------------------------------------

bool dsArrayBase::OutOfMemory(const char* operation) const {
    // A soft array gets false back, which its callers pass on as a failed operation. For other
    // arrays this function does not return, so code after a failed allocation runs for soft arrays
    // only.
    if (soft_) return false;
    dbg_print_pair(operation, "out of memory");
    _Abort("out of memory", kSource, __LINE__);
    // A cancelled stop leaves nothing sound to continue with.
    std::abort();
}

// An element size of 0 or a product that overflows gives 0 bytes and is handled like a refused
// allocation. Null comes back only to a soft array.
unsigned char* dsArrayBase::AllocateElements(uint64_t capacity, const char* operation) const {
    size_t bytes = StorageBytes(capacity, elementSize_);
    void* p = bytes ? btkDefaultMemAPI.alloc(bytes) : nullptr;
    if (!p) OutOfMemory(operation);
    return static_cast<unsigned char*>(p);
}

// A single int is the element size, not a capacity.
dsArrayBase::dsArrayBase(int elementSize) : dsArrayBase(int(kMinCapacity), elementSize) {}

dsArrayBase::dsArrayBase(int capacity, int elementSize)
    : elementSize_(elementSize > 0 ? uint32_t(elementSize) : 0), data_(nullptr),
      capacity_(MinCapacity(capacity)), count_(0) {
    data_ = AllocateElements(capacity_, "dsArrayBase::dsArrayBase");
}

// soft_ is set in the initialiser list because AllocateElements consults it on failure. A failed
// allocation sets the capacity to 0, so the object stands as an empty array that owns no storage.
dsArrayBase::dsArrayBase(int elementSize, const std::nothrow_t&)
    : elementSize_(elementSize > 0 ? uint32_t(elementSize) : 0), data_(nullptr), capacity_(kMinCapacity),
      count_(0), soft_(true) {
    data_ = AllocateElements(capacity_, "dsArrayBase::dsArrayBase");
    if (!data_) capacity_ = 0;
}

// The copy takes over the source's capacity, not just its count, and duplicates elements as raw
// bytes.
dsArrayBase::dsArrayBase(const dsArrayBase& other)
    : elementSize_(other.elementSize_), data_(nullptr), capacity_(other.capacity_), count_(other.count_),
      soft_(other.soft_) {
    data_ = AllocateElements(capacity_, "dsArrayBase::dsArrayBase");
    if (!data_) {
        capacity_ = count_ = 0;
        return;
    }
    if (count_) std::memcpy(data_, other.data_, size_t(count_) * elementSize_);
}

dsArrayBase& dsArrayBase::operator=(const dsArrayBase& other) {
    // Without this test, self-assignment would free the very storage it is about to copy from.
    if (this == &other) return *this;
    btkDefaultMemAPI.free(data_);
    elementSize_ = other.elementSize_;
    capacity_ = other.capacity_;
    count_ = other.count_;
    data_ = AllocateElements(capacity_, "dsArrayBase::operator=");
    if (!data_) {
        capacity_ = count_ = 0;
        return *this;
    }
    if (count_) std::memcpy(data_, other.data_, size_t(count_) * elementSize_);
    return *this;
}

dsArrayBase::~dsArrayBase() {
    btkDefaultMemAPI.free(data_);
}

// Doubles until the request fits: 60 elements plus 10 in a capacity of 64 gives 128. The answer 0
// means the count would not fit 32 bits. Clamping the last doubling still leaves room, since the
// need was checked against the same limit.
uint64_t dsArrayBase::GrownCapacity(uint32_t n) const {
    uint64_t need = uint64_t(count_) + n;
    if (need > UINT32_MAX) return 0;
    uint64_t capacity = capacity_ ? capacity_ : kMinCapacity;
    while (capacity < need)
        capacity *= 2;
    return capacity > UINT32_MAX ? UINT32_MAX : capacity;
}

// The smallest doubling of 64 that holds the count: 64 elements give 64, 65 give 128.
uint32_t dsArrayBase::ShrinkTarget() const {
    uint64_t target = kMinCapacity;
    while (target < count_)
        target *= 2;
    return target > UINT32_MAX ? UINT32_MAX : uint32_t(target);
}

bool dsArrayBase::Grow(uint32_t n) {
    uint64_t capacity = GrownCapacity(n);
    // A nonzero capacity that is no larger than the present one means the elements already fit; 0
    // means they never can.
    if (capacity <= capacity_) return capacity ? true : OutOfMemory("dsArrayBase::Grow");
    size_t bytes = StorageBytes(capacity, elementSize_);
    // The result goes to a local first, so a failed reallocation leaves the old block and capacity
    // in force.
    void* p = bytes ? btkDefaultMemAPI.realloc(data_, bytes) : nullptr;
    if (!p) return OutOfMemory("dsArrayBase::Grow");
    data_ = static_cast<unsigned char*>(p);
    capacity_ = uint32_t(capacity);
    return true;
}

bool dsArrayBase::InsertAt(uint32_t index, const void* source, uint32_t n) {
    // An index equal to the count is allowed and appends.
    if (index > count_) return false;
    if (n == 0) return true;
    size_t bytes = size_t(n) * elementSize_;
    // A source inside the storage would move (or be freed) under the growth; copy it out first.
    void* copy = nullptr;
    if (Contains(source)) {
        copy = btkDefaultMemAPI.alloc(bytes);
        if (!copy) return OutOfMemory("dsArrayBase::InsertAt");
        std::memcpy(copy, source, bytes);
        source = copy;
    }
    bool done = uint64_t(count_) + n <= capacity_ || Grow(n);
    if (done) {
        unsigned char* at = data_ + size_t(index) * elementSize_;
        // The tail overlaps its new place, so this must be memmove. With 5 elements, inserting 1
        // at index 2 shifts 3 of them.
        std::memmove(at + bytes, at, size_t(count_ - index) * elementSize_);
        std::memcpy(at, source, bytes);
        count_ += n;
    }
    btkDefaultMemAPI.free(copy);
    return done;
}

bool dsArrayBase::RemoveAt(uint32_t index, uint32_t n) {
    // The sum is taken in 64 bits; in 32 bits, index 1 with the largest n would wrap to 0 and
    // pass.
    if (uint64_t(index) + n > count_) return false;
    unsigned char* at = data_ + size_t(index) * elementSize_;
    std::memmove(at, at + size_t(n) * elementSize_, size_t(count_ - index - n) * elementSize_);
    count_ -= n;
    uint32_t target = ShrinkTarget();
    if (target < capacity_) {
        // A failed shrink keeps the larger block, which still holds everything.
        if (void* p = btkDefaultMemAPI.realloc(data_, size_t(target) * elementSize_)) {
            data_ = static_cast<unsigned char*>(p);
            capacity_ = target;
        }
    }
    return true;
}

bool dsArrayBase::SetAt(uint32_t index, const void* source) {
    if (index >= count_) return false;
    // The source may be an element of this array, even the same one, so the ranges may overlap.
    std::memmove(ElementAt(index), source, elementSize_);
    return true;
}

void dsArrayBase::DestroyElements() {}

namespace {

// The search with the caller's compare function.
bool Search(const unsigned char* data, uint32_t elementSize, uint32_t count, const void* key,
            dsCompareFunc compare, uint32_t* index) {
    // Signed 64-bit bounds: high = middle - 1 may go below 0 when the key sorts before every element.
    int64_t low = 0;
    // An empty array makes this -1, so the loop is skipped and the insertion index is 0.
    int64_t high = int64_t(count) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        // The key is the first argument, so a positive result means it sorts after the element.
        // For 10, 20, 30 and key 25, the middles are 1 and then 2, and the search ends with low at
        // 2, where 25 belongs. Among equal elements the hit is whichever the halving meets first.
        int c = compare(key, data + size_t(middle) * elementSize);
        if (c > 0) {
            low = middle + 1;
        } else if (c < 0) {
            high = middle - 1;
        } else {
            if (index) *index = uint32_t(middle);
            return true;
        }
    }
    // low is the last candidate: the place at which the key keeps the order.
    if (index) *index = uint32_t(low);
    return false;
}

// The same answer for dsCompareInt without a call per step: a lower bound whose halving selects
// instead of branching, since the comparisons of a random key cannot be predicted.
bool SearchWords(const unsigned char* data, uint32_t elementSize, uint32_t count, const void* key,
                 uint32_t* index) {
    // The key is the word at the start of each element, which may be followed by other data, so
    // steps go by element size.
    auto word = [&](size_t i) { return *reinterpret_cast<const intptr_t*>(data + i * elementSize); };
    intptr_t k = *static_cast<const intptr_t*>(key);
    size_t base = 0;
    size_t n = count;
    // The place sought stays between base and base + n. For 10, 20, 30 and key 25, base moves to 1
    // because 20 is smaller, then stays because 30 is not.
    while (n > 1) {
        size_t half = n / 2;
        base = word(base + half) < k ? base + half : base;
        n -= half;
    }
    // One candidate is left: if it is smaller than the key, the place is just after it. The count
    // is tested first so that an empty array's storage is not read.
    size_t at = count && word(base) < k ? base + 1 : base;
    if (index) *index = uint32_t(at);
    return at < count && word(at) == k;
}

} // namespace

// The elements must already be in the order that compare defines. On a miss, index receives a
// position that InsertAt accepts and that keeps this order; a null index is allowed. The word
// search is chosen by the function's address, so another comparator with the same order takes the
// general path.
bool dsArrayBase::BinarySearch(const void* key, dsCompareFunc compare, uint32_t* index) const {
    if (compare == dsCompareInt) return SearchWords(data_, elementSize_, count_, key, index);
    return Search(data_, elementSize_, count_, key, compare, index);
}

void dsArrayBase::Clear() {
    // This runs while the count still tells how many elements there are. A failed shrink below
    // keeps the larger block.
    DestroyElements();
    count_ = 0;
    if (capacity_ > kMinCapacity) {
        if (void* p = btkDefaultMemAPI.realloc(data_, size_t(kMinCapacity) * elementSize_)) {
            data_ = static_cast<unsigned char*>(p);
            capacity_ = kMinCapacity;
        }
    }
}

// --- dsObjArray ---------------------------------------------------------------------------------

dsObjArray::dsObjArray(int elementSize) : dsArrayBase(elementSize) {}

dsObjArray::dsObjArray(int elementSize, const std::nothrow_t& tag) : dsArrayBase(elementSize, tag) {}

dsObjArray::dsObjArray(const dsObjArray& other) : dsArrayBase(int(other.elementSize_)) {
    // The count is still 0, so Relocate just exchanges the blocks and calls no MoveElement, which
    // the concrete class could not yet supply at this point of construction.
    if (other.capacity_ > capacity_) Relocate(other.capacity_, "dsObjArray::dsObjArray");
    soft_ = other.soft_;
    // This object is not yet of the concrete class; the source is, and its class constructs the copies.
    for (uint32_t i = 0; i < other.count_; ++i)
        other.ConstructElement(ElementAt(i), other.ElementAt(i));
    count_ = other.count_;
}

dsObjArray& dsObjArray::operator=(const dsObjArray& other) {
    if (this == &other) return *this;
    // The old elements must go before elementSize_ changes, since their addresses depend on it.
    // DestroyAll also zeroes the count, so a failed allocation leaves an empty array.
    DestroyAll();
    btkDefaultMemAPI.free(data_);
    elementSize_ = other.elementSize_;
    capacity_ = other.capacity_;
    data_ = AllocateElements(capacity_, "dsObjArray::operator=");
    if (!data_) {
        capacity_ = 0;
        return *this;
    }
    for (uint32_t i = 0; i < other.count_; ++i)
        ConstructElement(ElementAt(i), other.ElementAt(i));
    count_ = other.count_;
    return *this;
}

// By the time this runs, the concrete class's DestroyElement is out of reach. A concrete class
// therefore calls DestroyAll in its own destructor, as dsStringMap does; the base then frees the
// storage.
dsObjArray::~dsObjArray() = default;

void dsObjArray::DestroyAll() {
    for (uint32_t i = 0; i < count_; ++i)
        DestroyElement(ElementAt(i));
    count_ = 0;
}

// Elements are moved one by one because a concrete class may not allow a plain byte copy. The old
// slots are freed without DestroyElement, so MoveElement has to finish with its source. The
// capacity must cover the count, and a failed allocation changes nothing.
bool dsObjArray::Relocate(uint64_t capacity, const char* operation) {
    unsigned char* fresh = AllocateElements(capacity, operation);
    if (!fresh) return false;
    for (uint32_t i = 0; i < count_; ++i)
        MoveElement(fresh + size_t(i) * elementSize_, ElementAt(i));
    btkDefaultMemAPI.free(data_);
    data_ = fresh;
    capacity_ = uint32_t(capacity);
    return true;
}

bool dsObjArray::Grow(uint32_t n) {
    uint64_t capacity = GrownCapacity(n);
    if (capacity <= capacity_) return capacity ? true : OutOfMemory("dsObjArray::Grow");
    return Relocate(capacity, "dsObjArray::Grow");
}

bool dsObjArray::InsertAt(uint32_t index, const void* source, uint32_t n) {
    if (index > count_) return false;
    if (n == 0) return true;
    if (Contains(source)) {
        // The source elements would move under the insertion: work from copies of them.
        unsigned char* copy = AllocateElements(n, "dsObjArray::InsertAt");
        if (!copy) return false;
        auto* from = static_cast<const unsigned char*>(source);
        for (uint32_t k = 0; k < n; ++k)
            ConstructElement(copy + size_t(k) * elementSize_, from + size_t(k) * elementSize_);
        // The copies lie outside the storage, so this nested call takes the direct path below.
        bool done = InsertAt(index, copy, n);
        for (uint32_t k = 0; k < n; ++k)
            DestroyElement(copy + size_t(k) * elementSize_);
        btkDefaultMemAPI.free(copy);
        return done;
    }
    if (uint64_t(count_) + n > capacity_ && !Grow(n)) return false;
    // Going from the last element down keeps unmoved elements from being overwritten. With 4
    // elements, inserting 2 at index 1 moves 3 to 5, 2 to 4, then 1 to 3.
    for (uint32_t i = count_; i-- > index;)
        MoveElement(ElementAt(i + n), ElementAt(i));
    count_ += n;
    auto* from = static_cast<const unsigned char*>(source);
    for (uint32_t k = 0; k < n; ++k)
        ConstructElement(ElementAt(index + k), from + size_t(k) * elementSize_);
    return true;
}

bool dsObjArray::RemoveAt(uint32_t index, uint32_t n) {
    if (uint64_t(index) + n > count_) return false;
    for (uint32_t k = 0; k < n; ++k)
        DestroyElement(ElementAt(index + k));
    // Here the order is upwards, as the slots below are already vacated: removing 2 of 5 at index
    // 1 moves 3 to 1, then 4 to 2.
    for (uint32_t i = index + n; i < count_; ++i)
        MoveElement(ElementAt(i - n), ElementAt(i));
    count_ -= n;
    uint32_t target = ShrinkTarget();
    if (target < capacity_) {
        // As for byte arrays, a failed shrink keeps the larger storage.
        bool soft = soft_;
        // Soft mode is switched on for this one call, so that a refused smaller block returns
        // instead of stopping the program.
        soft_ = true;
        Relocate(target, "dsObjArray::RemoveAt");
        soft_ = soft;
    }
    return true;
}

bool dsObjArray::SetAt(uint32_t index, const void* source) {
    if (index >= count_) return false;
    void* at = ElementAt(index);
    // Setting an element to itself must stop here, or the source would be destroyed before it is
    // copied.
    if (at == source) return true;
    DestroyElement(at);
    ConstructElement(at, source);
    return true;
}

// --- iterators ----------------------------------------------------------------------------------

void dsArrayIter::Reset() {
    index_ = 0;
    justRemoved_ = false;
}

bool dsArrayIter::AtEnd() const {
    return !array_ || index_ >= array_->Count();
}

void dsArrayIter::Next() {
    if (!array_) return;
    // After a removal the following element has slid into this index, so advancing would skip it.
    // Removing C from A, B, C, D leaves D at index 2, and Next stays there.
    if (!justRemoved_) ++index_;
    justRemoved_ = false;
}

void* dsArrayIter::Current() const {
    return CurrentEntry();
}

void dsArrayIter::RemoveCurrent() {
    if (AtEnd()) return;
    // The removal may move the storage, so pointers taken earlier from Current no longer hold.
    // Until Next is called, the current entry is the one that followed, and a second removal would
    // take that one too.
    array_->RemoveAt(index_, 1);
    justRemoved_ = true;
}

void* dsMapIter::Current() const {
    void* entry = CurrentEntry();
    // A map entry holds more than its value, so the offset steps from the entry's start to the
    // value.
    return entry ? static_cast<unsigned char*>(entry) + valueOffset_ : nullptr;
}

btkMapIterBase::~btkMapIterBase() {
    // An iterator built inside room_ gets only its destructor call, since its memory belongs to
    // this object. One that lives elsewhere is left alone here.
    if (iter_ == static_cast<void*>(room_)) iter_->~dsArrayIter();
}
