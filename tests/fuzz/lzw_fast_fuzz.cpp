// The compress -> decompress round trip of the fast LZW engine (first buffers of 128,000 bytes and
// more, made from the input) in each slot-order mode, which must give the input back.
#include "lzw_roundtrip.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

using lzwfuzz::Bytes;
using lzwfuzz::Compress;
using lzwfuzz::Decompress;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const size_t chunk = in.ConsumeIntegralInRange<size_t>(1, 1 << 16);
    const int mode = in.ConsumeIntegralInRange<int>(LZW_MODE_DEFAULT, LZW_MODE_FREQUENCY_BLOCK);
    const size_t second = in.ConsumeIntegralInRange<size_t>(0, 200000);
    Bytes rest = in.ConsumeRemainingBytes<unsigned char>();
    if (rest.empty()) return 0;

    // A first buffer of the fast engine's size: the input repeated, each copy followed by a counter,
    // then a second call of the given size (a call above 64,000 bytes may clear a full table).
    Bytes plain;
    for (unsigned i = 0; plain.size() < LZW_FAST_THRESHOLD + second; ++i) {
        plain.insert(plain.end(), rest.begin(), rest.end());
        plain.push_back(static_cast<unsigned char>(i * 131 + rest.size()));
    }
    plain.resize(LZW_FAST_THRESHOLD + second);
    Bytes z = Compress(plain, LZW_FAST_THRESHOLD, mode);
    Bytes back;
    if (!Decompress(z.data(), z.size(), chunk, &back) || back != plain) __builtin_trap();
    return 0;
}
