// LZW decompression of arbitrary bytes, fed in chunks of a size the input picks, and the
// compress -> decompress round trip, which must give the input back.
#include "vbase/modelfile/lzw.h"
#include "vbase/toolkit/memmgr.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Decompresses z in chunks of the given size; false when the decoder reports bad input.
bool Decompress(const unsigned char* z, size_t n, size_t chunk, Bytes* out) {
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
Bytes Compress(const Bytes& data, size_t split, int mode) {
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const size_t chunk = in.ConsumeIntegralInRange<size_t>(1, 4096);
    const int mode = in.ConsumeIntegralInRange<int>(LZW_MODE_DEFAULT, LZW_MODE_FREQUENCY_BLOCK);
    const bool fast = in.ConsumeIntegral<uint8_t>() == 0xFF;
    Bytes rest = in.ConsumeRemainingBytes<unsigned char>();

    // Arbitrary bytes as a compressed stream: any result is fine, as long as nothing breaks.
    Bytes decoded;
    Decompress(rest.data(), rest.size(), chunk, &decoded);

    // The round trip; a first buffer of the fast engine's size repeats the input with a counter.
    Bytes plain = rest;
    if (fast && !rest.empty()) {
        plain.clear();
        for (unsigned i = 0; plain.size() < LZW_FAST_THRESHOLD; ++i) {
            plain.insert(plain.end(), rest.begin(), rest.end());
            plain.push_back(static_cast<unsigned char>(i));
        }
    }
    size_t split = fast ? plain.size() : chunk;
    Bytes z = Compress(plain, split, mode);
    Bytes back;
    if (!Decompress(z.data(), z.size(), chunk, &back) || back != plain) __builtin_trap();
    return 0;
}
