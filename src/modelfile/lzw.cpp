// LZW compression and decompression of memory buffers in the .Z stream format, and the pool of
// string areas the decompressor uses.
#include "vbase/modelfile/lzw.h"

#include "vbase/toolkit/dbg.h"
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kMagic0 = 0x1F;
constexpr unsigned char kMagic1 = 0x9D;
constexpr unsigned char kBlockFlag = 0x80;
constexpr unsigned char kBitsMask = 0x1F;
constexpr int kMaxBits = 16;
constexpr int kInitBits = 9;
constexpr uint32_t kClear = 256;
constexpr uint32_t kTableCodes = 65536; // the table never holds more codes
constexpr int kGroup = 8;               // codes are packed in groups of 8: n bytes at width n

// Classic engine: a double-hashed table of (byte, prefix) keys.
constexpr int32_t kHashSize = 69001;
// Fast engine: 32 child slots per prefix (slot 0 unused), and a hash for the other bytes.
constexpr int kSlots = 32;
constexpr uint32_t kFastHashSize = 131072;
// A block-mode reset waits for a call with more input than this.
constexpr int64_t kResetMinInput = 64000;
// The default slot order: the characters after the first give slots 1 to 31.
constexpr char kDefaultSlotText[] = " 0123456789ABCDEF,$[]->R*NUL_@ \n";
static_assert(sizeof(kDefaultSlotText) - 1 == kSlots);

uint32_t LargestCode(int width, int maxBits) {
    return width >= maxBits ? (uint32_t{1} << maxBits) : (uint32_t{1} << width) - 1;
}

int64_t BadArgs(const char* function) {
    dbg_err_crash(function, "Invalid args");
    return -1;
}

} // namespace

struct lzw_state {
    int width;
    uint32_t maxCode;  // largest code of the width (65,536 at width 16: never exceeded)
    uint32_t freeCode; // next code to define
    bool widthPending; // the next emitted code is the last one at this width
    int engine;        // 0 classic, 1 fast
    bool resetDue;
    bool blockMode;
    int64_t bestRatio;
    uint16_t group[kGroup];
    int groupCount;
    int32_t prefix; // -1 before the first byte
    // Classic engine.
    int32_t* keys;   // byte << 16 | prefix, -1 when empty
    uint16_t* codes; // the code of each key
    // Fast engine.
    uint16_t* child;     // prefix * 32 + slot -> code of prefix + slot's byte (0 = none)
    uint16_t* hashCodes; // 0 = empty
    uint32_t* hashKeys;  // prefix << 8 | byte
    unsigned char slot[256];
};

namespace {

void PackGroup(lzw_state* s, unsigned char*& out) {
    unsigned char buf[kMaxBits + 3] = {};
    const int n = s->width;
    for (int i = 0; i < s->groupCount; ++i) {
        const int bit = i * n;
        const uint32_t v = uint32_t{s->group[i]} << (bit & 7);
        buf[bit >> 3] |= static_cast<unsigned char>(v);
        buf[(bit >> 3) + 1] |= static_cast<unsigned char>(v >> 8);
        buf[(bit >> 3) + 2] |= static_cast<unsigned char>(v >> 16);
    }
    std::memcpy(out, buf, static_cast<size_t>(n));
    out += n;
    s->groupCount = 0;
}

// Adds a code to the group; a full group is written. After the last code of a width the partial
// group is completed with zero codes and written, and the width grows.
inline void Emit(lzw_state* s, unsigned char*& out, uint32_t code) {
    s->group[s->groupCount++] = static_cast<uint16_t>(code);
    if (s->groupCount == kGroup) PackGroup(s, out);
    if (s->widthPending) {
        if (s->groupCount > 0) PackGroup(s, out);
        ++s->width;
        s->maxCode = LargestCode(s->width, kMaxBits);
        s->widthPending = false;
    }
}

// Counts the code just defined.
inline void Defined(lzw_state* s) {
    if (++s->freeCode > s->maxCode) s->widthPending = true;
}

void SetSlots(lzw_state* s, const unsigned char* input, int64_t count, int mode) {
    std::memset(s->slot, 0, sizeof s->slot);
    if (mode == LZW_MODE_DEFAULT) {
        for (int k = 1; k < kSlots; ++k)
            s->slot[static_cast<unsigned char>(kDefaultSlotText[k])] = static_cast<unsigned char>(k);
        return;
    }
    int64_t freq[256] = {};
    for (int64_t i = 0; i < count; ++i)
        ++freq[input[i]];
    unsigned char order[256];
    for (int b = 0; b < 256; ++b)
        order[b] = static_cast<unsigned char>(b);
    // Equal counts keep byte order, so the slot order does not depend on the sort.
    std::stable_sort(order, order + 256, [&](unsigned char a, unsigned char b) { return freq[a] > freq[b]; });
    for (int k = 1; k < kSlots; ++k)
        s->slot[order[k - 1]] = static_cast<unsigned char>(k);
}

void ClearFastTables(lzw_state* s) {
    std::memset(s->child, 0, sizeof(uint16_t) * kTableCodes * kSlots);
    std::memset(s->hashCodes, 0, sizeof(uint16_t) * kFastHashSize);
}

void FreeTables(lzw_state* s) {
    memmgr_freemem(s->keys);
    memmgr_freemem(s->codes);
    memmgr_freemem(s->child);
    memmgr_freemem(s->hashCodes);
    memmgr_freemem(s->hashKeys);
}

void CompressClassic(lzw_state* s, unsigned char*& out, const unsigned char* in, const unsigned char* end) {
    uint32_t p = static_cast<uint32_t>(s->prefix);
    int32_t* keys = s->keys;
    uint16_t* codes = s->codes;
    for (; in < end; ++in) {
        const uint32_t c = *in;
        const int32_t key = static_cast<int32_t>((c << 16) | p);
        int32_t i = static_cast<int32_t>((c << 8) ^ p);
        if (keys[i] == key) {
            p = codes[i];
            continue;
        }
        if (keys[i] != -1) {
            const int32_t disp = i == 0 ? 1 : kHashSize - i;
            bool found = false;
            for (;;) {
                i -= disp;
                if (i < 0) i += kHashSize;
                if (keys[i] == key) {
                    found = true;
                    break;
                }
                if (keys[i] == -1) break;
            }
            if (found) {
                p = codes[i];
                continue;
            }
        }
        Emit(s, out, p);
        if (s->freeCode < kTableCodes) {
            codes[i] = static_cast<uint16_t>(s->freeCode);
            keys[i] = key;
            Defined(s);
        }
        p = c;
    }
    s->prefix = static_cast<int32_t>(p);
}

void CompressFast(lzw_state* s, unsigned char*& out, const unsigned char* in, const unsigned char* end) {
    uint32_t p = static_cast<uint32_t>(s->prefix);
    uint16_t* child = s->child;
    uint16_t* hashCodes = s->hashCodes;
    uint32_t* hashKeys = s->hashKeys;
    const unsigned char* slot = s->slot;
    for (; in < end; ++in) {
        const uint32_t c = *in;
        if (const uint32_t k = slot[c]) {
            uint16_t& entry = child[p * kSlots + k];
            if (entry) {
                p = entry;
                continue;
            }
            Emit(s, out, p);
            if (s->freeCode < kTableCodes) {
                entry = static_cast<uint16_t>(s->freeCode);
                Defined(s);
            }
        } else {
            const uint32_t key = (p << 8) | c;
            uint32_t h = 2 * (key & 0xFFFF);
            while (hashCodes[h] && hashKeys[h] != key)
                h = (h + 1) & (kFastHashSize - 1);
            if (hashCodes[h]) {
                p = hashCodes[h];
                continue;
            }
            Emit(s, out, p);
            if (s->freeCode < kTableCodes) {
                hashCodes[h] = static_cast<uint16_t>(s->freeCode);
                hashKeys[h] = key;
                Defined(s);
            }
        }
        p = c;
    }
    s->prefix = static_cast<int32_t>(p);
}

} // namespace

int64_t compress_buffer(unsigned char** output, const unsigned char* input, lzw_state** state, int64_t count,
                        int mode) {
    if (!output || !*output || !state || count < 0 || (count > 0 && !input) || mode < LZW_MODE_DEFAULT ||
        mode > LZW_MODE_FREQUENCY_BLOCK)
        return BadArgs("compress_buffer");
    unsigned char* out = *output;
    const unsigned char* in = input;
    const unsigned char* end = input + count;
    lzw_state* s = *state;
    if (!s) {
        s = static_cast<lzw_state*>(memmgr_getmem(sizeof(lzw_state)));
        s->engine = count < LZW_FAST_THRESHOLD ? 0 : 1;
        s->blockMode = s->engine == 1 && mode == LZW_MODE_FREQUENCY_BLOCK;
        s->width = kInitBits;
        s->maxCode = LargestCode(kInitBits, kMaxBits);
        s->freeCode = s->blockMode ? kClear + 1 : kClear;
        s->prefix = -1;
        if (s->engine == 0) {
            s->keys = static_cast<int32_t*>(memmgr_getmem(sizeof(int32_t) * kHashSize));
            std::memset(s->keys, 0xFF, sizeof(int32_t) * kHashSize);
            s->codes = static_cast<uint16_t*>(memmgr_getmem(sizeof(uint16_t) * kHashSize));
        } else {
            // Zero-filled by the memory manager.
            s->child = static_cast<uint16_t*>(memmgr_getmem(sizeof(uint16_t) * kTableCodes * kSlots));
            s->hashCodes = static_cast<uint16_t*>(memmgr_getmem(sizeof(uint16_t) * kFastHashSize));
            s->hashKeys = static_cast<uint32_t*>(memmgr_getmem(sizeof(uint32_t) * kFastHashSize));
            SetSlots(s, input, count, mode);
        }
        *state = s;
        *out++ = kMagic0;
        *out++ = kMagic1;
        *out++ = static_cast<unsigned char>(kMaxBits | (s->blockMode ? kBlockFlag : 0));
    } else if (s->resetDue && count > kResetMinInput) {
        // Compression has degraded since the table filled: clear it and start again on this input.
        Emit(s, out, static_cast<uint32_t>(s->prefix));
        Emit(s, out, kClear);
        if (s->groupCount > 0) PackGroup(s, out);
        ClearFastTables(s);
        SetSlots(s, input, count, LZW_MODE_FREQUENCY);
        s->width = kInitBits;
        s->maxCode = LargestCode(kInitBits, kMaxBits);
        s->freeCode = kClear + 1;
        s->widthPending = false;
        s->resetDue = false;
        s->bestRatio = 0;
        s->prefix = *in++;
    }
    if (s->prefix < 0 && in < end) s->prefix = *in++;
    const unsigned char* start = out;
    if (s->engine == 0)
        CompressClassic(s, out, in, end);
    else
        CompressFast(s, out, in, end);
    if (s->blockMode && s->freeCode >= kTableCodes && out > start) {
        // With a full table, a call that compresses worse than the best call so far asks for a reset.
        const int64_t ratio = count / (out - start);
        if (ratio != 0 && ratio >= s->bestRatio)
            s->bestRatio = ratio;
        else
            s->resetDue = true;
    }
    const int64_t written = out - *output;
    *output = out;
    return written;
}

int64_t lzw_compress_finish(unsigned char** output, lzw_state** state) {
    if (!state || !*state) return 0;
    lzw_state* s = *state;
    if (!output || !*output) {
        FreeTables(s);
        memmgr_freemem_ptr(state);
        return BadArgs("lzw_compress_finish");
    }
    unsigned char* out = *output;
    if (s->prefix >= 0) Emit(s, out, static_cast<uint32_t>(s->prefix));
    if (s->groupCount > 0) {
        // The stream ends after the last code's bits: drop the whole bytes of the padding codes.
        const int missing = kGroup - s->groupCount;
        PackGroup(s, out);
        out -= missing * s->width / 8;
    }
    FreeTables(s);
    memmgr_freemem_ptr(state);
    const int64_t written = out - *output;
    *output = out;
    return written;
}

// ---------------------------------------------------------------------------------------------
// Decompression. Each code of 256 and above is kept as (prefix code << 8 | last byte) in the
// caller's table, with its string length in the string area; a string is written backwards
// straight into the output, so memory stays the same whatever the data.

struct unlzw_state {
    int width;
    uint32_t maxCode;
    uint32_t freeCode;
    uint32_t tableCap; // 2^maxbits codes
    int maxBits;
    bool blockMode;
    bool finished; // the final call was made
    bool failed;
    int32_t prev;            // previous code, -1 at the start and after a clear
    unsigned char prevFirst; // first byte of the previous code's string
    unsigned char header[3];
    int headerCount;
    unsigned char pending[kMaxBits]; // bytes of a group read across calls
    int pendingCount;
};

namespace {

constexpr char kBadThings[] = "bad things happened";

int64_t Fail(unlzw_state* s, const char* text) {
    s->failed = true;
    dbg_err_crash("uncompress_buffer", "%s", text);
    return -1;
}

struct Sink {
    unsigned char** output;
    int64_t pos;
    int64_t capacity; // the area's size as last asked, -1 before asking
    lzw_size_fn size;
    lzw_grow_fn grow;
    void* user;
};

// Makes room for len more bytes at the sink's position. An area has room for a string only when
// a byte is left after it, so a 1-byte area grows before its first string; the growth asks for
// max(1.25 × (size + 4), 10 × len) + 1 bytes.
bool Room(Sink& k, int64_t len) {
    const int64_t need = k.pos + len;
    if (need < k.capacity) return true;
    int64_t have = *k.output && k.size ? k.size(*k.output, k.user) : 0;
    k.capacity = have;
    if (need < have) return true;
    if (!k.grow || have < 0 || have > INT64_MAX / 2) return false;
    int64_t grown = std::max((have + 4) + (have + 4) / 4, 10 * len) + 1;
    grown = std::max(grown, need);
    void* area = k.grow(*k.output, grown, k.user);
    if (!area) return false;
    *k.output = static_cast<unsigned char*>(area);
    k.capacity = k.size ? k.size(area, k.user) : grown;
    return need <= k.capacity;
}

void ResetCodes(unlzw_state* s) {
    s->width = kInitBits;
    s->maxCode = LargestCode(kInitBits, s->maxBits);
    s->freeCode = s->blockMode ? kClear + 1 : kClear;
    s->prev = -1;
}

// Decodes one group of n codes; false on bad input (the reason in *why).
bool DecodeGroup(unlzw_state* s, const unsigned char* bytes, int nBytes, Sink& k, uint32_t* table,
                 uint16_t* lengths, const char** why) {
    unsigned char buf[kMaxBits + 3] = {};
    std::memcpy(buf, bytes, static_cast<size_t>(nBytes));
    const int w = s->width;
    const int codesInGroup = nBytes * 8 / w;
    const uint32_t mask = (uint32_t{1} << w) - 1;
    for (int i = 0; i < codesInGroup; ++i) {
        // After the last code of a width (or a clear) the rest of the group is padding.
        if (i > 0 && s->freeCode > s->maxCode) return true;
        const int bit = i * w;
        const uint32_t v =
            buf[bit >> 3] | uint32_t{buf[(bit >> 3) + 1]} << 8 | uint32_t{buf[(bit >> 3) + 2]} << 16;
        const uint32_t code = (v >> (bit & 7)) & mask;
        if (s->blockMode && code == kClear) {
            ResetCodes(s);
            return true;
        }
        const bool repeat = code == s->freeCode; // the previous string plus its own first byte
        if (code > s->freeCode || (repeat && s->prev < 0)) {
            *why = kBadThings;
            return false;
        }
        const uint32_t prevLen = s->prev < 0 ? 0 : (s->prev < 256 ? 1 : lengths[s->prev]);
        const int64_t len = repeat ? prevLen + 1 : (code < 256 ? 1 : lengths[code]);
        if (!Room(k, len)) {
            *why = "output area cannot grow";
            return false;
        }
        unsigned char* const begin = *k.output + k.pos;
        unsigned char* at = begin + len;
        uint32_t x = code;
        if (repeat) {
            *--at = s->prevFirst;
            x = static_cast<uint32_t>(s->prev);
        }
        while (x >= 256) {
            if (at == begin) {
                *why = kBadThings;
                return false;
            }
            const uint32_t e = table[x];
            *--at = static_cast<unsigned char>(e);
            x = e >> 8;
        }
        if (at != begin + 1) {
            *why = kBadThings;
            return false;
        }
        *--at = static_cast<unsigned char>(x);
        k.pos += len;
        if (s->prev >= 0 && s->freeCode < s->tableCap) {
            table[s->freeCode] = static_cast<uint32_t>(s->prev) << 8 | x;
            lengths[s->freeCode] = static_cast<uint16_t>(prevLen + 1);
            ++s->freeCode;
        }
        s->prev = static_cast<int32_t>(code);
        s->prevFirst = static_cast<unsigned char>(x);
    }
    return true;
}

} // namespace

int64_t uncompress_buffer(const unsigned char* input, int64_t count, unsigned char** output,
                          unlzw_state** state, uint32_t* table, unsigned char** area, lzw_size_fn size,
                          lzw_grow_fn grow, void* user) {
    const bool final = count == -1 && !input;
    if (!table || !output || !state || !area || (!final && (count < 0 || (count > 0 && !input))))
        return BadArgs("uncompress_buffer");
    if (final) count = 0;
    unlzw_state* s = *state;
    if (!s) {
        s = static_cast<unlzw_state*>(memmgr_getmem(sizeof(unlzw_state)));
        *state = s;
        if (!*area) lzw_pool_take(area);
        uint16_t* lengths = reinterpret_cast<uint16_t*>(*area);
        for (int c = 0; c < 256; ++c)
            lengths[c] = 1;
        std::memset(table, 0, sizeof(uint32_t) * LZW_TABLE_ENTRIES);
    }
    if (s->failed || s->finished) return -1;
    if (!*area) return Fail(s, "Invalid args");
    uint16_t* lengths = reinterpret_cast<uint16_t*>(*area);

    while (s->headerCount < 3 && count > 0) {
        s->header[s->headerCount++] = *input++;
        --count;
        if (s->headerCount == 3) {
            const int bits = s->header[2] & kBitsMask;
            if (s->header[0] != kMagic0 || s->header[1] != kMagic1 || bits < kInitBits || bits > kMaxBits)
                return Fail(s, kBadThings);
            s->maxBits = bits;
            s->tableCap = uint32_t{1} << bits;
            s->blockMode = (s->header[2] & kBlockFlag) != 0;
            ResetCodes(s);
        }
    }
    if (s->headerCount < 3) {
        if (final && s->headerCount > 0) return Fail(s, kBadThings);
        if (final) s->finished = true;
        return 0;
    }

    Sink k{output, 0, -1, size, grow, user};
    const char* why = kBadThings;
    for (;;) {
        if (s->freeCode > s->maxCode) {
            ++s->width;
            s->maxCode = LargestCode(s->width, s->maxBits);
        }
        const int n = s->width;
        const unsigned char* group;
        int have;
        if (s->pendingCount == 0 && count >= n) {
            group = input;
            have = n;
            input += n;
            count -= n;
        } else {
            const int take = static_cast<int>(std::min<int64_t>(count, n - s->pendingCount));
            if (take > 0) std::memcpy(s->pending + s->pendingCount, input, static_cast<size_t>(take));
            s->pendingCount += take;
            input += take;
            count -= take;
            if (s->pendingCount < n && !final) break;
            group = s->pending;
            have = s->pendingCount;
            s->pendingCount = 0;
        }
        if (have == 0) break;
        if (!DecodeGroup(s, group, have, k, table, lengths, &why)) return Fail(s, why);
        if (have < n) break; // the last, partial group of the final call
    }
    if (final) s->finished = true;
    return k.pos;
}

int64_t uncompress_close(unsigned char** output, unlzw_state** state, uint32_t* table, unsigned char** area,
                         lzw_size_fn size, lzw_grow_fn grow, void* user) {
    if (!state || !*state) {
        if (area) lzw_pool_give(area);
        return 0;
    }
    unlzw_state* s = *state;
    int64_t result = 0;
    if (!s->failed && !s->finished && (s->pendingCount > 0 || (s->headerCount > 0 && s->headerCount < 3)))
        result = uncompress_buffer(nullptr, -1, output, state, table, area, size, grow, user);
    memmgr_freemem_ptr(state);
    if (area) lzw_pool_give(area);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The pool of string areas: areas given back are kept for the next stream and never freed.

namespace {
unsigned char** g_freeAreas = nullptr; // an xar of areas
}

void lzw_pool_take(unsigned char** area) {
    if (!area) return;
    if (xar_count(&g_freeAreas) > 0) {
        *area = g_freeAreas[xar_count(&g_freeAreas) - 1];
        xar_shrink(&g_freeAreas, 1);
        return;
    }
    *area = static_cast<unsigned char*>(memmgr_getmem(LZW_STRING_AREA_SIZE));
}

void lzw_pool_give(unsigned char** area) {
    if (!area || !*area) return;
    xar_alloc_or_append(&g_freeAreas, 1, sizeof(unsigned char*), 8, area);
    *area = nullptr;
}

void* lzw_mem_grow(void* output, int64_t newSize, void*) {
    if (newSize <= 0) return nullptr;
    return memmgr_regetmem(output, static_cast<size_t>(newSize));
}

int64_t lzw_mem_size(void* output, void*) {
    return static_cast<int64_t>(memmgr_getsize(output));
}
