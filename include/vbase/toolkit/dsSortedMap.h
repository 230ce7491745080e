/// \file
/// The keyed container templates: a storage policy (`dsStorage`) that every container inherits as a
/// virtual base, the contiguous array under a map (`dsDataArray`), the abstract map interface
/// (`dsDataMap`) whose default operations refuse to work, and the sorted map (`dsSortedMap`) of
/// {key, value} entries searched by binary search.
///
/// Compared to `dsSortedArray` of dsArray.h, whose entries and compare function are fixed at run time,
/// these are templates whose key order is the concrete class's `Compare`, and whose capacity grows in
/// steps (32 entries unless told otherwise) and never shrinks while the shrink flag is clear.
#pragma once

#include "vbase/export.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkStdMemAPI.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

/// Reports "<operation>:  out of memory" and stops.
[[noreturn]] VB_API void dsStorageOutOfMemory(const char* operation);

/// A forward iterator over a container.
class dsIterator {
public:
    virtual ~dsIterator() = default;
    virtual void Reset() = 0;
    virtual bool AtEnd() const = 0;
    virtual void Next() = 0;
    /// The current item's address.
    virtual void* Current() const = 0;
    /// A new iterator at the same place.
    virtual dsIterator* Copy() const = 0;
};

/// The storage policy: plain entries of type E, from `btkDefaultMemAPI`.
template <class E> class dsStorage {
public:
    /// Storage for n entries.
    virtual E* Allocate(uint32_t n) {
        void* p = n ? btkDefaultMemAPI.alloc(size_t(n) * sizeof(E)) : nullptr;
        if (n && !p) dsStorageOutOfMemory("dsStorage::Allocate");
        return static_cast<E*>(p);
    }
    /// The block reallocated to new n entries.
    virtual E* Reallocate(E* block, uint32_t oldN, uint32_t newN) {
        void* p = btkDefaultMemAPI.realloc(block, size_t(newN) * sizeof(E));
        if (newN && !p) dsStorageOutOfMemory("dsStorage::Reallocate");
        return static_cast<E*>(p);
    }
    /// Nothing: entries are plain words.
    virtual void DestroyRange(E* block, uint32_t n) {}
    /// Frees the block and sets the variable to null.
    virtual void Free(E** block) {
        btkDefaultMemAPI.free(*block);
        *block = nullptr;
    }
    /// Overlapping move of n entries.
    virtual void Move(const E* source, E* destination, uint32_t n) {
        if (n) std::memmove(static_cast<void*>(destination), source, size_t(n) * sizeof(E));
    }
    virtual ~dsStorage() = default;
    /// A new forward iterator over the container (the caller deletes it).
    virtual dsIterator* NewIterator() = 0;
    /// Number of entries.
    virtual uint32_t Count() const = 0;
    virtual bool IsEmpty() const { return Count() == 0; }
};

/// The map interface: the address of a key's value, presence, and the three operations that a map
/// may leave out (their default bodies end in the fatal stop).
template <class K, class V> class dsDataMap {
public:
    virtual ~dsDataMap() = default;
    virtual V* operator[](K key) = 0;
    virtual bool Contains(K key) = 0;
    virtual bool Add(K key, V value) { return Refuse("dsDataMap::Add ()", __LINE__); }
    virtual bool Remove(K key) { return Refuse("dsDataMap::Remove ()", __LINE__); }
    virtual bool Find(K key, V* value) { return Refuse("dsDataMap::Find ()", __LINE__); }

protected:
    static bool Refuse(const char* what, int line) {
        _Abort(what, "basictk/baselib/inc/dsdatcol", line);
        return false;
    }
};

/// The contiguous array under a map. It answers the map interface with the index as key.
template <class E> class dsDataArray : public virtual dsStorage<E>, public dsDataMap<uint32_t, E> {
public:
    /// With the shrink flag and the growth step (32 when 0).
    explicit dsDataArray(bool shrink = false, uint32_t step = 32)
        : shrink_(shrink), step_(step ? step : 32) {}
    dsDataArray(const dsDataArray&) = delete;
    dsDataArray& operator=(const dsDataArray&) = delete;
    ~dsDataArray() override {
        if (entries_) btkDefaultMemAPI.free(entries_);
    }

    E* operator[](uint32_t index) override { return entries_ + index; }
    bool Contains(uint32_t index) override { return index < count_; }
    uint32_t Count() const override { return count_; }
    uint32_t Capacity() const { return capacity_; }
    E* At(uint32_t index) const { return entries_ + index; }

    /// The count becomes n; the capacity follows in steps (only upwards while the shrink flag is
    /// clear).
    void SetCount(uint32_t n) {
        if (!shrink_ && n <= capacity_) {
            count_ = n;
            return;
        }
        uint64_t cap = n == 0 ? 0 : (uint64_t(n) + step_ - 1) / step_ * step_;
        if (cap > UINT32_MAX || cap * sizeof(E) > SIZE_MAX) dsStorageOutOfMemory("dsDataArray::SetCount");
        if (cap != capacity_) {
            if (cap == 0)
                this->Free(&entries_);
            else if (!entries_)
                entries_ = this->Allocate(uint32_t(cap));
            else
                entries_ = this->Reallocate(entries_, capacity_, uint32_t(cap));
            capacity_ = uint32_t(cap);
        }
        count_ = n;
    }
    /// Inserts n entries from source at index.
    void InsertAt(uint32_t index, const E* source, uint32_t n) {
        uint32_t old = count_;
        if (uint64_t(old) + n > UINT32_MAX) dsStorageOutOfMemory("dsDataArray::InsertAt");
        SetCount(old + n);
        this->Move(entries_ + index, entries_ + index + n, old - index);
        this->Move(source, entries_ + index, n);
    }
    /// Removes n entries at index, copied to destination first when one is given.
    void RemoveAt(uint32_t index, uint32_t n, E* destination = nullptr) {
        if (destination) this->Move(entries_ + index, destination, n);
        this->Move(entries_ + index + n, entries_ + index, count_ - index - n);
        SetCount(count_ - n);
    }
    /// Frees the storage (count and capacity 0).
    void FreeStorage() {
        if (entries_) this->Free(&entries_);
        count_ = capacity_ = 0;
    }

protected:
    E* entries_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    bool shrink_;
    uint32_t step_;
};

/// One entry of a sorted map: the key, then the value.
template <class K, class V> struct dsMapEntry {
    K key;
    V value;
};

/// An iterator over a container's entries by index.
template <class E> class dsEntryIterator : public dsIterator {
public:
    explicit dsEntryIterator(const dsDataArray<E>* container) : c_(container) {}
    void Reset() override { index_ = 0; }
    bool AtEnd() const override { return index_ >= c_->Count(); }
    void Next() override { ++index_; }
    void* Current() const override { return c_->At(index_); }
    dsIterator* Copy() const override { return new dsEntryIterator(*this); }

protected:
    const dsDataArray<E>* c_;
    uint32_t index_ = 0;
};

/// An iterator over a map's values: the address of the current entry's value.
template <class K, class V> class dsValueIterator : public dsIterator {
public:
    explicit dsValueIterator(const dsDataArray<dsMapEntry<K, V>>* map) : it_(map) {}
    void Reset() override { it_.Reset(); }
    bool AtEnd() const override { return it_.AtEnd(); }
    void Next() override { it_.Next(); }
    void* Current() const override { return &static_cast<dsMapEntry<K, V>*>(it_.Current())->value; }
    dsIterator* Copy() const override { return new dsValueIterator(*this); }

private:
    dsEntryIterator<dsMapEntry<K, V>> it_;
};

// The map's key operations hide the index operations of its protected array on purpose: a map is
// reached through its keys only.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
/// A map of {key, value} entries in ascending order of `Compare`, no two keys equal.
template <class K, class V>
class dsSortedMap : public dsDataMap<K, V>, protected dsDataArray<dsMapEntry<K, V>> {
public:
    using Entry = dsMapEntry<K, V>;
    using Array = dsDataArray<Entry>;

    /// {shrink flag, growth step}: clear and 32 unless given.
    explicit dsSortedMap(bool shrink = false, uint32_t step = 32) : Array(shrink, step) {}
    ~dsSortedMap() override = default;

    V* operator[](K key) override {
        uint32_t i;
        if (!Search(key, &i)) {
            _Abort("dsSortedMap::operator [] failed", "basictk/baselib/inc/dsortmap", __LINE__);
            std::abort();
        }
        return &this->At(i)->value;
    }
    bool Contains(K key) override {
        uint32_t i;
        return Search(key, &i);
    }
    /// Inserts {CopyKey(key), value} unless the key is present (then nothing changes: false).
    bool Add(K key, V value) override {
        uint32_t i;
        if (Search(key, &i)) return false;
        Entry e{CopyKey(key), value};
        this->InsertAt(i, &e, 1);
        return true;
    }
    bool Remove(K key) override {
        uint32_t i;
        if (!Search(key, &i)) return false;
        DestroyKey(this->At(i)->key);
        this->RemoveAt(i, 1);
        return true;
    }
    bool Find(K key, V* value) override {
        uint32_t i;
        if (!Search(key, &i)) return false;
        if (value) *value = this->At(i)->value;
        return true;
    }
    /// Removes every entry (count 0; the storage stays).
    virtual void Clear() {
        for (uint32_t i = 0; i < this->count_; ++i)
            DestroyKey(this->At(i)->key);
        this->SetCount(0);
    }
    /// Below 0, 0 or above 0 as a sorts before, with or after b.
    virtual int Compare(K a, K b) const = 0;
    /// The key as stored: the key itself.
    virtual K CopyKey(K key) { return key; }
    /// Nothing.
    virtual void DestroyKey(K key) {}

    using Array::Capacity;
    using Array::Count;
    using Array::FreeStorage;
    using Array::IsEmpty;
    dsIterator* NewIterator() override { return new dsEntryIterator<Entry>(this); }
    /// A new iterator over the values.
    dsIterator* NewValueIterator() { return new dsValueIterator<K, V>(this); }
    /// Entry i in key order (not checked against the count).
    const Entry& EntryAt(uint32_t i) const { return *this->At(i); }

    /// Binary search: true when found; index is the entry's, or the insertion point.
    bool Search(K key, uint32_t* index) const {
        *index = 0;
        if (this->count_ == 0 || !this->entries_) return false;
        int64_t low = 0, high = int64_t(this->count_) - 1;
        while (low <= high) {
            int64_t middle = (low + high) / 2;
            int c = Compare(key, this->entries_[middle].key);
            if (c > 0) {
                low = middle + 1;
                *index = uint32_t(middle + 1);
            } else {
                *index = uint32_t(middle);
                if (c == 0) return true;
                high = middle - 1;
            }
        }
        return false;
    }
};
#ifdef __clang__
#pragma clang diagnostic pop
#endif
