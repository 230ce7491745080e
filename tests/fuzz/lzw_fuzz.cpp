// LZW decompression of arbitrary bytes, fed in chunks of a size the input picks, and the
// compress -> decompress round trip of the classic engine, which must give the input back.
#include "lzw_roundtrip.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

using lzwfuzz::Bytes;
using lzwfuzz::Compress;
using lzwfuzz::Decompress;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const size_t chunk = in.ConsumeIntegralInRange<size_t>(1, 4096);
    const int mode = in.ConsumeIntegralInRange<int>(LZW_MODE_DEFAULT, LZW_MODE_FREQUENCY_BLOCK);
    Bytes rest = in.ConsumeRemainingBytes<unsigned char>();

    // Arbitrary bytes as a compressed stream: any result is fine, as long as nothing breaks.
    Bytes decoded;
    Decompress(rest.data(), rest.size(), chunk, &decoded);

    // The round trip with the classic engine, the input split in two calls.
    Bytes z = Compress(rest, chunk, mode);
    Bytes back;
    if (!Decompress(z.data(), z.size(), chunk, &back) || back != rest) __builtin_trap();
    return 0;
}
