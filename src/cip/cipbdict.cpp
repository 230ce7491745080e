// The string-keyed hash table: its hash, probe sequence, growth and shrink rules, and the side
// index that look-ups go through.
#include "vbase/cip/cipbdict.h"

#include "vbase/cip/xstring.h"
#include "vbase/toolkit/btkAbort.h"
#include "vbase/toolkit/btkStrBuf.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr const char* kCipSrcBdict = "cip/cipstd/services/cipbdict";

/// A key byte read as a signed char and widened with its sign.
inline uint32_t signedByte(const char* key, uint32_t i) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(key[i])));
}

uint64_t load64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/// The 128-bit product of the two words, folded to 64 bits.
inline uint64_t fold(uint64_t a, uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

/// A hash of the key's bytes that spreads every byte over all bits, reading 16 bytes a round (and
/// the tail as two overlapping words): the side index's hash.
uint32_t strongHash(const char* key, size_t n) {
    constexpr uint64_t kOdd0 = 0x9E3779B97F4A7C15;
    constexpr uint64_t kOdd1 = 0xD6E8FEB86659FD93;
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    uint64_t h = kOdd0 ^ n;
    for (; n > 16; n -= 16, p += 16)
        h = fold(load64(p) ^ kOdd1, load64(p + 8) ^ h);
    uint64_t a = 0;
    uint64_t b = 0;
    if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        a = uint64_t{p[0]} << 16 | uint64_t{p[n / 2]} << 8 | p[n - 1];
    }
    h = fold(a ^ kOdd1, b ^ h);
    return static_cast<uint32_t>(fold(h, kOdd0 ^ kOdd1));
}

/// An index word: the strong hash above the slot number plus one (0 is a free word).
inline uint64_t indexWord(uint32_t tag, uint32_t slot) {
    return uint64_t{tag} << 32 | (uint64_t{slot} + 1);
}
inline uint32_t tagOf(uint64_t word) {
    return static_cast<uint32_t>(word >> 32);
}
inline uint32_t slotOf(uint64_t word) {
    return static_cast<uint32_t>(word) - 1;
}

/// A zeroed side index for a table of the capacity.
uint64_t* newIndex(uint32_t capacity) {
    auto* index = static_cast<uint64_t*>(std::calloc(2 * size_t{capacity}, sizeof(uint64_t)));
    if (!index) throw std::bad_alloc();
    return index;
}

} // namespace

cipbdict::~cipbdict() {
    std::free(index_);
    std::free(hints_);
}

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
    const uint32_t tag = strongHash(key, std::strlen(key));
    const uint32_t mask = 2 * capacity_ - 1;
    for (uint32_t i = tag & mask;; i = (i + 1) & mask) {
        const uint64_t word = index_[i];
        if (word == 0) return false;
        if (tagOf(word) != tag) continue;
        const char* k = keyIn(entries_, slotOf(word));
        if (k == key || std::strcmp(k, key) == 0) {
            if (slot) *slot = slotOf(word);
            return true;
        }
    }
}

void cipbdict::indexAdd(const char* key, uint32_t length, uint32_t slot) {
    const uint32_t tag = strongHash(key, length);
    const uint32_t mask = 2 * capacity_ - 1;
    uint32_t i = tag & mask;
    while (index_[i] != 0)
        i = (i + 1) & mask;
    index_[i] = indexWord(tag, slot);
}

void cipbdict::indexRemove(const char* key, uint32_t slot) {
    const uint32_t tag = strongHash(key, std::strlen(key));
    const uint32_t mask = 2 * capacity_ - 1;
    const uint64_t word = indexWord(tag, slot);
    uint32_t hole = tag & mask;
    while (index_[hole] != word)
        hole = (hole + 1) & mask;
    // A later word of the run moves into the hole when its home position is not after the hole, so
    // that every word stays reachable from its home without a free word in between.
    for (uint32_t j = hole;;) {
        j = (j + 1) & mask;
        const uint64_t next = index_[j];
        if (next == 0) break;
        const uint32_t home = tagOf(next) & mask;
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            index_[hole] = next;
            hole = j;
        }
    }
    index_[hole] = 0;
}

void cipbdict::insertNew(const char* key, const void* value, char* adoptedCopy) {
    uint32_t length = 0;
    uint32_t h = hash(key, &length);
    const uint32_t home = h & (capacity_ - 1);
    uint32_t step = 0;
    uint32_t probe = 0;
    Hint* hint = nullptr;
    if (isLive(keyIn(entries_, home))) {
        step = probeStep(key, length);
        probe = 1;
        if (hints_) {
            hint = &hints_[hintOf(home, step)];
            // Probes before the hint's count were all taken, and no slot has been freed since.
            if (hint->home == home && hint->step == step && hint->generation == generation_)
                probe = hint->skip;
        }
        h += probe * step;
    }
    for (; probe < capacity_; ++probe, h += step) {
        uint32_t i = h & (capacity_ - 1);
        char*& k = keyIn(entries_, i);
        if (isLive(k)) continue;
        k = adoptedCopy ? adoptedCopy : btkStrDup(key);
        ++count_;
        ops_->assignValue(*this, valueIn(entries_, i), value);
        indexAdd(k, length, i);
        if (probe >= kHintFrom) {
            if (!hints_) {
                hints_ = static_cast<Hint*>(std::calloc(size_t{1} << hintBits(), sizeof(Hint)));
                if (hints_) hint = &hints_[hintOf(home, step)];
            }
            if (hint) *hint = Hint{home, step, probe + 1, generation_};
        }
        return;
    }
    _Abort("Hash table overflow.", kCipSrcBdict, 221);
}

uint32_t cipbdict::hintBits() const {
    return static_cast<uint32_t>(std::max(8, std::countr_zero(capacity_) - 5));
}

void cipbdict::slotsFreed() {
    if (++generation_ == 0) { // after a wrap, old hints could look current again
        if (hints_) std::memset(hints_, 0, (size_t{1} << hintBits()) * sizeof(Hint));
        generation_ = 1;
    }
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
    uint64_t* freshIndex;
    try {
        freshIndex = newIndex(next);
    } catch (...) {
        ops_->freeEntries(*this, fresh, next);
        throw;
    }
    void* old = entries_;
    uint32_t oldCapacity = capacity_;
    std::free(index_);
    std::free(hints_); // made for the old capacity
    hints_ = nullptr;
    entries_ = fresh;
    index_ = freshIndex;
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
    indexRemove(k, slot);
    delete[] k;
    k = kDeleted;
    slotsFreed();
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
    std::free(index_);
    index_ = nullptr;
    std::free(hints_);
    hints_ = nullptr;
    entries_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}
