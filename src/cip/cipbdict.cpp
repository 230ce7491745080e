// The string-keyed hash table: its hash, probe sequence, growth and shrink rules.
#include "vbase/cip/cipbdict.h"

#include "vbase/cip/xstring.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkStrBuf.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* kCipSrcBdict = "cip/cipstd/services/cipbdict";

/// A key byte read as a signed char and widened with its sign.
inline uint32_t signedByte(const char* key, uint32_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
}

} // namespace

cipbdict::cipbdict(const cipbdictOps* ops, uint32_t entrySize, uint32_t valueOffset,
                   const uint32_t* thresholds) noexcept
    : ops_(ops), low_(thresholds ? thresholds[0] : 70), high_(thresholds ? thresholds[1] : 90),
      stride_(entrySize), valueOffset_(valueOffset) {}

uint32_t cipbdict::hash(const char* key, uint32_t* length) {
    uint32_t h = 0;
    uint32_t n = 0;
    for (; key[n] != '\0'; ++n)
        h = (h * 2) ^ signedByte(key, n);
    if (length) *length = n;
    return h;
}

uint32_t cipbdict::probeStep(const char* key, uint32_t length) {
    if (length == 0) return 1;
    if (length <= 2) return 2 * signedByte(key, 0) + 1;
    return 2 * (signedByte(key, length / 2 + 1) ^ signedByte(key, length - 2) ^ signedByte(key, 1)) + 1;
}

bool cipbdict::find(const char* key, uint32_t* slot) const {
    if (!key || capacity_ == 0) return false;
    uint32_t length = 0;
    uint32_t h = hash(key, &length);
    uint32_t step = 0;
    for (uint32_t probe = 0; probe < capacity_; ++probe) {
        uint32_t i = h & (capacity_ - 1); // h mod capacity, a power of two
        const char* k = keyIn(entries_, i);
        if (!k) return false;
        if (k != kDeleted && (k == key || std::strcmp(k, key) == 0)) {
            if (slot) *slot = i;
            return true;
        }
        if (probe == 0) step = probeStep(key, length);
        h += step;
    }
    return false;
}

void cipbdict::insertNew(const char* key, const void* value, char* adoptedCopy) {
    uint32_t length = 0;
    uint32_t h = hash(key, &length);
    uint32_t step = 0;
    for (uint32_t probe = 0; probe < capacity_; ++probe) {
        uint32_t i = h & (capacity_ - 1);
        char*& k = keyIn(entries_, i);
        if (!isLive(k)) {
            k = adoptedCopy ? adoptedCopy : btkStrDup(key);
            ++count_;
            ops_->assignValue(*this, valueIn(entries_, i), value);
            return;
        }
        if (probe == 0) step = probeStep(key, length);
        h += step;
    }
    _Abort("Hash table overflow.", kCipSrcBdict, 221);
}

void cipbdict::rehash() {
    uint32_t next;
    if (capacity_ == 0) {
        next = kMinCapacity;
    } else {
        // Percentages in 64 bits: count * 100 never wraps.
        uint64_t live = uint64_t{count_} * 100;
        if (live / capacity_ > high_) {
            if (capacity_ >= kMaxCapacity) throw std::bad_alloc();
            next = capacity_ * 2;
        } else if (capacity_ > kMinCapacity && live / (capacity_ / 2) < low_) {
            next = capacity_ / 2;
        } else {
            return;
        }
    }
    void* fresh = ops_->allocEntries(*this, next); // may fail before anything changes
    void* old = entries_;
    uint32_t oldCapacity = capacity_;
    entries_ = fresh;
    capacity_ = next;
    count_ = 0;
    // Every live entry moves in ascending order of its old slot; the key copy moves with it.
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        char* k = keyIn(old, i);
        if (isLive(k)) insertNew(k, valueIn(old, i), k);
    }
    if (old) ops_->freeEntries(*this, old, oldCapacity);
}

bool cipbdict::get(const char* key, void* out) {
    uint32_t slot = 0;
    if (!find(key, &slot)) return false;
    if (out) ops_->assignValue(*this, out, valueIn(entries_, slot));
    return true;
}

void cipbdict::set(const char* key, const void* value) {
    if (!key) return;
    uint32_t slot = 0;
    if (find(key, &slot)) {
        ops_->assignValue(*this, valueIn(entries_, slot), value);
        return;
    }
    rehash();
    insertNew(key, value, nullptr);
}

bool cipbdict::remove(const char* key) {
    uint32_t slot = 0;
    return find(key, &slot) && removeAt(slot);
}

bool cipbdict::keyAt(uint32_t slot, xstring* out) const {
    if (slot >= capacity_) return false;
    const char* k = keyIn(entries_, slot);
    if (!isLive(k)) return false;
    if (out) *out = k;
    return true;
}

bool cipbdict::valueAt(uint32_t slot, void* out) {
    if (slot >= capacity_ || !isLive(keyIn(entries_, slot))) return false;
    if (out) ops_->assignValue(*this, out, valueIn(entries_, slot));
    return true;
}

bool cipbdict::setValueAt(uint32_t slot, const void* value) {
    if (slot >= capacity_ || !isLive(keyIn(entries_, slot))) return false;
    ops_->assignValue(*this, valueIn(entries_, slot), value);
    return true;
}

bool cipbdict::removeAt(uint32_t slot) {
    if (slot >= capacity_) return false;
    char*& k = keyIn(entries_, slot);
    if (!isLive(k)) return false;
    delete[] k;
    k = kDeleted;
    ops_->resetValue(*this, valueIn(entries_, slot));
    --count_;
    rehash();
    return true;
}

void cipbdict::freeKeys() {
    for (uint32_t i = 0; i < capacity_; ++i) {
        char* k = keyIn(entries_, i);
        if (isLive(k)) delete[] k;
    }
}

void cipbdict::clear() {
    freeKeys();
    if (entries_) ops_->freeEntries(*this, entries_, capacity_);
    entries_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}
