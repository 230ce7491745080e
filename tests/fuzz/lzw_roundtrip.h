// Helpers of the LZW harnesses: a stream decompressed in chunks into a growing memory block, and a
// buffer compressed in two calls.
#pragma once

#include "vbase/modelfile/lzw.h"
#include "vbase/toolkit/memmgr.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lzwfuzz {

using Bytes = std::vector<unsigned char>;

// Decompresses z in chunks of the given size; false when the decoder reports bad input.
inline bool Decompress(const unsigned char* z, size_t n, size_t chunk, Bytes* out) {
    std::vector<uint32_t> table(LZW_TABLE_ENTRIES);
    auto* output = static_cast<unsigned char*>(memmgr_getmem(1));
    unlzw_state* state = nullptr;
    unsigned char* area = nullptr;
    bool ok = true;
    for (size_t at = 0; at < n && ok; at += chunk) {
        size_t step = std::min(chunk, n - at);
        int64_t r = uncompress_buffer(z + at, int64_t(step), &output, &state, table.data(), &area,
                                      lzw_mem_size, lzw_mem_grow, nullptr);
        if (r < 0)
            ok = false;
        else
            out->insert(out->end(), output, output + r);
    }
    int64_t r = uncompress_close(&output, &state, table.data(), &area, lzw_mem_size, lzw_mem_grow, nullptr);
    if (r < 0)
        ok = false;
    else if (ok)
        out->insert(out->end(), output, output + r);
    if (state || area) __builtin_trap(); // the close frees the state and gives the area back
    memmgr_freemem(output);
    return ok;
}

// Compresses data in two calls split at the given place, then finishes the stream.
inline Bytes Compress(const Bytes& data, size_t split, int mode) {
    Bytes z;
    lzw_state* state = nullptr;
    size_t parts[2] = {std::min(split, data.size()), data.size() - std::min(split, data.size())};
    size_t at = 0;
    for (size_t n : parts) {
        if (n == 0 && at > 0) continue;
        Bytes buf(2 * n + 256);
        unsigned char* out = buf.data();
        int64_t w = compress_buffer(&out, data.data() + at, &state, int64_t(n), mode);
        if (w < 0 || out - buf.data() != w) __builtin_trap();
        z.insert(z.end(), buf.begin(), buf.begin() + w);
        at += n;
    }
    unsigned char tail[32];
    unsigned char* out = tail;
    int64_t w = lzw_compress_finish(&out, &state);
    z.insert(z.end(), tail, tail + w);
    return z;
}

} // namespace lzwfuzz
