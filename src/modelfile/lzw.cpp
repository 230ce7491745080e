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
// Fast engine: one open-addressing table of (prefix, byte) keys, at most half full (the table never
// holds more than 65,536 codes), small enough to stay in the processor's second-level cache. A
// record is 5 bytes: the key (prefix << 8 | byte) in 3, its code in 2; code 0 marks a free record.
constexpr int kFastBits = 17;
constexpr uint32_t kFastSize = uint32_t{1} << kFastBits;
constexpr size_t kFastRecord = 5;
constexpr size_t kFastBytes = kFastRecord * kFastSize + 8; // records are read 8 bytes at a time
// A block-mode reset waits for a call with more input than this.
constexpr int64_t kResetMinInput = 64000;

uint32_t LargestCode(int width, int maxBits) {
    return width >= maxBits ? (uint32_t{1} << maxBits) : (uint32_t{1} << width) - 1;
}

int64_t BadArgs(const char* function) {
    dbg_err_crash(function, "Invalid args");
    return -1;
}

/// The first slot a key of the fast engine tries: the top bits of a multiplicative hash.
inline uint32_t FastSlot(uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - kFastBits);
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
    uint64_t groupLow; // the codes of the group not yet written, from bit 0, width bits each
    uint64_t groupHigh;
    int groupCount;
    int32_t prefix; // -1 before the first byte
    // Classic engine.
    int32_t* keys;   // byte << 16 | prefix, -1 when empty
    uint16_t* codes; // the code of each key
    // Fast engine.
    unsigned char* fast; // kFastSize records
};

namespace {

/// The code stream of a compression while a call runs: the group being filled and the code counts,
/// held here rather than in the state so that they stay in registers between the output's stores.
/// Codes go in groups of 8; a full group of width n is written as n bytes.
class CodeWriter {
public:
    CodeWriter(lzw_state* s, unsigned char* out)
        : out_(out), group_(static_cast<unsigned __int128>(s->groupHigh) << 64 | s->groupLow),
          count_(s->groupCount), width_(s->width), maxCode_(s->maxCode), freeCode_(s->freeCode),
          widthPending_(s->widthPending) {}

    void Save(lzw_state* s) const {
        s->groupLow = static_cast<uint64_t>(group_);
        s->groupHigh = static_cast<uint64_t>(group_ >> 64);
        s->groupCount = count_;
        s->width = width_;
        s->maxCode = maxCode_;
        s->freeCode = freeCode_;
        s->widthPending = widthPending_;
    }

    unsigned char* Out() const { return out_; }
    uint32_t FreeCode() const { return freeCode_; }
    int Width() const { return width_; }
    int Count() const { return count_; }

    /// Adds a code to the group; a full group is written. After the last code of a width the
    /// partial group is completed with zero codes and written, and the width grows.
    void Emit(uint32_t code) {
        group_ |= static_cast<unsigned __int128>(code) << (count_ * width_);
        if (++count_ == kGroup) Write();
        if (widthPending_) {
            if (count_ > 0) Write();
            ++width_;
            maxCode_ = LargestCode(width_, kMaxBits);
            widthPending_ = false;
        }
    }

    /// Counts the code just defined.
    void Defined() {
        if (++freeCode_ > maxCode_) widthPending_ = true;
    }

    /// Writes the group, the codes not yet given as zero codes: width bytes, as two overlapping
    /// 8-byte stores (width is 9 to 16).
    void Write() {
        const auto low = static_cast<uint64_t>(group_);
        const auto last = static_cast<uint64_t>(group_ >> (8 * (width_ - 8)));
        std::memcpy(out_, &low, 8);
        std::memcpy(out_ + width_ - 8, &last, 8);
        out_ += width_;
        group_ = 0;
        count_ = 0;
    }

    /// Starts the code numbering again after a clear code.
    void Restart() {
        width_ = kInitBits;
        maxCode_ = LargestCode(kInitBits, kMaxBits);
        freeCode_ = kClear + 1;
        widthPending_ = false;
    }

private:
    unsigned char* out_;
    unsigned __int128 group_;
    int count_;
    int width_;
    uint32_t maxCode_;
    uint32_t freeCode_;
    bool widthPending_;
};

void ClearFastTables(lzw_state* s) {
    std::memset(s->fast, 0, kFastBytes);
}

void FreeTables(lzw_state* s) {
    memmgr_freemem(s->keys);
    memmgr_freemem(s->codes);
    memmgr_freemem(s->fast);
}

void CompressClassic(lzw_state* s, CodeWriter& w, const unsigned char* in, const unsigned char* end) {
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
        w.Emit(p);
        if (w.FreeCode() < kTableCodes) {
            codes[i] = static_cast<uint16_t>(w.FreeCode());
            keys[i] = key;
            w.Defined();
        }
        p = c;
    }
    s->prefix = static_cast<int32_t>(p);
}

/// The code of the key in the fast engine's table, or 0 when absent; h is then the free record where
/// the key goes, and record the 8 bytes read there.
inline uint32_t FastFind(const unsigned char* table, uint32_t key, uint32_t& h, uint64_t& record) {
    for (h = FastSlot(key);; h = (h + 1) & (kFastSize - 1)) {
        std::memcpy(&record, table + h * kFastRecord, 8);
        const auto code = static_cast<uint32_t>(record >> 24) & 0xFFFF;
        if (code == 0 || (record & 0xFFFFFF) == key) return code;
    }
}

void CompressFast(lzw_state* s, CodeWriter& w, const unsigned char* in, const unsigned char* end) {
    uint32_t p = static_cast<uint32_t>(s->prefix);
    unsigned char* table = s->fast;
    for (; in < end; ++in) {
        const uint32_t c = *in;
        // Where the next look-up goes if this one misses (this byte then starts a string), fetched
        // while this one waits on memory.
        if (in + 1 < end) __builtin_prefetch(table + FastSlot(c << 8 | in[1]) * kFastRecord);
        const uint32_t key = p << 8 | c;
        uint32_t h;
        uint64_t record;
        if (const uint32_t code = FastFind(table, key, h, record)) {
            p = code;
            continue;
        }
        w.Emit(p);
        if (w.FreeCode() < kTableCodes) {
            record = (record & ~uint64_t{0xFFFFFFFFFF}) | key | uint64_t{w.FreeCode()} << 24;
            std::memcpy(table + h * kFastRecord, &record, 8);
            w.Defined();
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
            // Zero-filled by the memory manager: every record free.
            s->fast = static_cast<unsigned char*>(memmgr_getmem(kFastBytes));
        }
        *state = s;
        *out++ = kMagic0;
        *out++ = kMagic1;
        *out++ = static_cast<unsigned char>(kMaxBits | (s->blockMode ? kBlockFlag : 0));
    }
    CodeWriter w(s, out);
    if (s->resetDue && count > kResetMinInput) {
        // Compression has degraded since the table filled: clear it and start again on this input.
        w.Emit(static_cast<uint32_t>(s->prefix));
        w.Emit(kClear);
        if (w.Count() > 0) w.Write();
        ClearFastTables(s);
        w.Restart();
        s->resetDue = false;
        s->bestRatio = 0;
        s->prefix = *in++;
    }
    if (s->prefix < 0 && in < end) s->prefix = *in++;
    const unsigned char* start = w.Out();
    if (s->engine == 0)
        CompressClassic(s, w, in, end);
    else
        CompressFast(s, w, in, end);
    w.Save(s);
    out = w.Out();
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
    CodeWriter w(s, *output);
    if (s->prefix >= 0) w.Emit(static_cast<uint32_t>(s->prefix));
    unsigned char* out = w.Out();
    if (w.Count() > 0) {
        // The stream ends after the last code's bits: drop the whole bytes of the padding codes.
        const int missing = kGroup - w.Count();
        const int width = w.Width();
        w.Write();
        out = w.Out() - missing * width / 8;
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
