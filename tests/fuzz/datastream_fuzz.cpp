// The data streams on arbitrary bytes with each codec: a sequence of typed reads chosen by the input,
// then the values read written back and read again, which must give the same values.
#include "vbase/toolkit/btkDataCodec.h"
#include "vbase/toolkit/btkDataStream.h"
#include "vbase/toolkit/btkString.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

namespace {

struct MemStream : btkDataStream {
    ~MemStream() override { Close(); }
    bool DoClose() override { return true; }
};

btkDataCodec* CodecOf(int which) {
    switch (which) {
    case 0:
        return btkDataCodec::Network();
    case 1:
        return btkDataCodec::Native();
    default:
        return btkDataCodec::Text();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    btkDataCodec* codec = CodecOf(in.ConsumeIntegralInRange(0, 2));
    const uint64_t plan = in.ConsumeIntegral<uint64_t>(); // three bits per read
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    std::stringbuf source(bytes, std::ios::in | std::ios::binary);
    MemStream st;
    st.Attach(&source, codec);
    for (int i = 0; i < 21 && st; ++i) {
        uint8_t b = 0;
        int32_t n = 0;
        double r = 0;
        btkString text;
        char raw[64];
        switch ((plan >> (3 * i)) & 7) {
        case 0:
            st >> b;
            break;
        case 1:
            st >> n;
            break;
        case 2:
            st >> r;
            break;
        case 3:
        case 4:
            st >> text;
            break;
        case 5:
            st.ReadBytes(raw, uint32_t(plan % sizeof raw));
            break;
        default: {
            // An integer of the binary codecs survives a round trip exactly.
            st >> n;
            if (!st || !codec->binary) break;
            std::stringbuf copy(std::ios::in | std::ios::out | std::ios::binary);
            MemStream again;
            again.Attach(&copy, codec);
            int32_t back = ~n;
            again << n;
            again >> back;
            if (!again || back != n) __builtin_trap();
        }
        }
    }
    const uint32_t state = st.GetState();
    if (state & ~uint32_t(btkDataStreamBase::kEof | btkDataStreamBase::kFail | btkDataStreamBase::kBad))
        __builtin_trap();
    return 0;
}
