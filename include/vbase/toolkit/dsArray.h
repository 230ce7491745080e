/// \file
/// Dynamic arrays of the toolkit: fixed-size elements moved as bytes (`dsArrayBase`, `dsPtrArray`), or
/// objects copied and destroyed through the concrete class (`dsObjArray`); their iterators; sorted
/// arrays kept in the order of a compare function (`dsSortedArray`), and the two standard comparators.
///
/// Storage always comes from `btkDefaultMemAPI`. Capacities are never below 64 elements, double on
/// growth and shrink back to the smallest 64 x 2^k that holds the count. None of these containers locks:
/// their owners lock around them.
#pragma once

#include "vbase/export.h"

#include <new>
#include <stddef.h>
#include <stdint.h>

VB_BEGIN_C

/// compare(key address, entry address): below 0 when the key sorts before the entry, 0 when equal,
/// above 0 when after.
typedef int (*dsCompareFunc)(const void* key, const void* entry);
/// free(key address, value address): called for an entry that a map lets go of.
typedef void (*dsFreeFunc)(void* key, void* value);

/// Compares the NUL-terminated texts whose pointers lie at the two addresses, byte by byte as unsigned
/// bytes: -1, 0 or 1. A null text sorts before every text.
VB_API int dsCompareString(const void* a, const void* b);
/// Three-way comparison of the signed pointer-width words at the two addresses: -1, 0 or 1.
VB_API int dsCompareInt(const void* a, const void* b);

VB_END_C

#ifdef __cplusplus

/// An array of fixed-size elements, moved and copied as bytes.
///
/// Operations that a caller gives an impossible position or count (an insert past the count, a removal
/// past the end, a `SetAt` at or past the count) answer false and change nothing. When storage cannot
/// be obtained the array prints "<operation>:  out of memory" and stops through `_Abort`; an array made
/// with `std::nothrow` answers false instead and stays as it was.
class VB_API dsArrayBase {
public:
    /// Capacity 64, count 0.
    explicit dsArrayBase(int elementSize);
    /// Capacity as passed but at least 64, count 0.
    dsArrayBase(int capacity, int elementSize);
    /// Capacity 64, count 0; a failed allocation leaves the array without storage (`HasStorage` false)
    /// and later failures answer false instead of stopping.
    dsArrayBase(int elementSize, const std::nothrow_t&);
    /// Same element size, capacity and count; the used elements copied as bytes.
    dsArrayBase(const dsArrayBase& other);
    /// Takes the other's element size, capacity and used bytes; nothing for self-assignment.
    dsArrayBase& operator=(const dsArrayBase& other);
    /// Frees the storage. It does not call `DestroyElements`: an owner of objects destroys them first.
    virtual ~dsArrayBase();

    /// Moves the elements from index on up by n and copies n elements from source into the gap.
    virtual bool InsertAt(uint32_t index, const void* source, uint32_t n);
    /// Removes n elements at index, moving the rest down, then applies the shrink rule.
    virtual bool RemoveAt(uint32_t index, uint32_t n);
    /// Overwrites the element at index with the bytes at source.
    virtual bool SetAt(uint32_t index, const void* source);
    /// Clean-up of the elements before `Clear`; nothing to do for byte elements.
    virtual void DestroyElements();
    /// Doubles the capacity until count + n fits; false only for a `std::nothrow` array out of memory.
    virtual bool Grow(uint32_t n);

    /// Appends one element (through `InsertAt`).
    bool Append(const void* source) { return InsertAt(count_, source, 1); }
    /// Binary search in compare order. The index is the equal element's, or the position at which the
    /// key would be inserted to keep the order; an empty array gives 0 and false.
    bool BinarySearch(const void* key, dsCompareFunc compare, uint32_t* index) const;
    /// `DestroyElements`, then capacity 64 and count 0.
    void Clear();

    uint32_t Count() const { return count_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t ElementSize() const { return elementSize_; }
    bool HasStorage() const { return data_ != nullptr; }
    /// Address of element i (not checked against the count).
    void* ElementAt(uint32_t i) const { return data_ + size_t(i) * elementSize_; }

protected:
    /// New storage for the capacity, or null when soft and out of memory (else the stop).
    unsigned char* AllocateElements(uint64_t capacity, const char* operation) const;
    /// The capacity that the shrink rule keeps for the current count.
    uint32_t ShrinkTarget() const;
    /// The doubled capacity that holds count + n, or 0 when no 32-bit capacity can.
    uint64_t GrownCapacity(uint32_t n) const;
    /// True when the address lies inside this array's storage.
    bool Contains(const void* p) const {
        auto* b = static_cast<const unsigned char*>(p);
        return data_ && b >= data_ && b < data_ + size_t(capacity_) * elementSize_;
    }
    /// The out-of-memory stop of a strict array; a soft array only answers false.
    bool OutOfMemory(const char* operation) const;

    uint32_t elementSize_;
    unsigned char* data_;
    uint32_t capacity_;
    uint32_t count_;
    bool soft_ = false;
};

/// An array of pointer-width words: a list of pointers or numbers.
class VB_API dsPtrArray : public dsArrayBase {
public:
    dsPtrArray() : dsArrayBase(int(sizeof(uintptr_t))) {}
    bool Append(uintptr_t word) { return dsArrayBase::Append(&word); }
    uintptr_t At(uint32_t i) const { return static_cast<const uintptr_t*>(ElementAt(i))[0]; }
};

/// An array of objects: every copy, move and removal of an element goes through `ConstructElement`
/// (copy-construct in place) and `DestroyElement`, which the concrete class supplies. A move is a
/// construction at the new place followed by the destruction of the old element.
///
/// Compared to `dsArrayBase` it pays one construction and destruction per moved element. The concrete
/// class calls `DestroyAll` in its own destructor: once that has run, the elements' destructor is gone.
class VB_API dsObjArray : public dsArrayBase {
public:
    explicit dsObjArray(int elementSize);
    dsObjArray(int elementSize, const std::nothrow_t&);
    /// Same capacity; every element constructed from the source's element (by the source's class).
    dsObjArray(const dsObjArray& other);
    /// Every own element destroyed, the source's sizes taken over, every element constructed from it.
    dsObjArray& operator=(const dsObjArray& other);
    ~dsObjArray() override;

    bool InsertAt(uint32_t index, const void* source, uint32_t n) override;
    bool RemoveAt(uint32_t index, uint32_t n) override;
    bool SetAt(uint32_t index, const void* source) override;
    void DestroyElements() override { DestroyAll(); }
    bool Grow(uint32_t n) override;

    /// Constructs a new last element from source.
    bool Append(const void* source) { return InsertAt(count_, source, 1); }
    /// Destroys every element; the count becomes 0.
    void DestroyAll();

protected:
    /// Copy-constructs an element at destination from the element at source.
    virtual void ConstructElement(void* destination, const void* source) const = 0;
    /// Destroys the element at the address.
    virtual void DestroyElement(void* element) const = 0;

private:
    void MoveElement(void* destination, void* source) const {
        ConstructElement(destination, source);
        DestroyElement(source);
    }
    /// Moves every element into new storage of the capacity; false when it cannot be had.
    bool Relocate(uint64_t capacity, const char* operation);
};

/// Walks a `dsArrayBase`: `Current` is the element's address, `CurrentKey` null. `RemoveCurrent`
/// removes the element, and the following `Next` stays on the element that moved into its place.
class VB_API dsArrayIter {
public:
    explicit dsArrayIter(dsArrayBase* array = nullptr) : array_(array) {}
    virtual ~dsArrayIter() = default;

    /// Back to the first element.
    virtual void Reset();
    /// True when there is no array or no element left.
    virtual bool AtEnd() const;
    /// Advances unless the current element was just removed.
    virtual void Next();
    /// The current element's address; null at the end.
    virtual void* Current() const;
    /// Null for a plain array.
    virtual void* CurrentKey() const { return nullptr; }
    /// Removes the current element from the array.
    virtual void RemoveCurrent();

protected:
    void* CurrentEntry() const { return AtEnd() ? nullptr : array_->ElementAt(index_); }

    dsArrayBase* array_;
    uint32_t index_ = 0;
    bool justRemoved_ = false;
};

/// Walks a map's entries: `CurrentKey` is the entry's address (where the key lies) and `Current` the
/// address of its value, the value offset past it.
class VB_API dsMapIter : public dsArrayIter {
public:
    explicit dsMapIter(dsArrayBase* map = nullptr, uint32_t valueOffset = sizeof(uintptr_t))
        : dsArrayIter(map), valueOffset_(valueOffset) {}

    void* Current() const override;
    void* CurrentKey() const override { return CurrentEntry(); }

protected:
    uint32_t valueOffset_;
};

/// Base of the small holders through which a caller iterates: a pointer to the iterator in use and room
/// for one embedded map iterator, which the holder destroys with itself.
class VB_API btkMapIterBase {
public:
    /// Embeds a map iterator over the map.
    explicit btkMapIterBase(dsArrayBase* map, uint32_t valueOffset = sizeof(uintptr_t))
        : iter_(new (room_) dsMapIter(map, valueOffset)) {}
    btkMapIterBase(const btkMapIterBase&) = delete;
    btkMapIterBase& operator=(const btkMapIterBase&) = delete;
    virtual ~btkMapIterBase();

    dsArrayIter* operator->() const { return iter_; }
    dsArrayIter* Iter() const { return iter_; }

protected:
    dsArrayIter* iter_;
    alignas(dsMapIter) unsigned char room_[sizeof(dsMapIter)];
};

/// An array of entries whose first field is the key, kept in ascending compare order with no two
/// entries equal. Base is `dsArrayBase` (byte entries) or a `dsObjArray`.
template <class Base> class dsSortedArray : public Base {
public:
    /// The compare function and the free callback, then the base's own arguments.
    template <class... BaseArgs>
    dsSortedArray(dsCompareFunc compare, dsFreeFunc freeCallback, BaseArgs&&... args)
        : Base(static_cast<BaseArgs&&>(args)...), compare_(compare), free_(freeCallback) {}

    /// Inserts the entry at its place (true), or overwrites the equal entry without calling the free
    /// callback (false). A failed insertion of a `std::nothrow` array also answers false and leaves the
    /// count unchanged.
    bool Insert(const void* entry) {
        uint32_t i;
        if (this->BinarySearch(entry, compare_, &i)) {
            this->SetAt(i, entry);
            return false;
        }
        return this->InsertAt(i, entry, 1);
    }
    /// Removes the equal entry without calling the free callback; true when found.
    bool Remove(const void* key) {
        uint32_t i;
        if (!this->BinarySearch(key, compare_, &i)) return false;
        return this->RemoveAt(i, 1);
    }
    /// The equal entry's address, or null.
    void* Find(const void* key) const {
        uint32_t i;
        return this->BinarySearch(key, compare_, &i) ? this->ElementAt(i) : nullptr;
    }

    dsCompareFunc Compare() const { return compare_; }
    dsFreeFunc FreeCallback() const { return free_; }

protected:
    dsCompareFunc compare_;
    dsFreeFunc free_;
};

#endif // __cplusplus
