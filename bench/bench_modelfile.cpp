// Model-file value codecs and the portion cipher beside their baselines: encoding and decoding a
// million mixed values (integers of every width, doubles and floats of the short and the full
// forms, short texts) beside a plain memcpy of the same values' bytes, and Twofish through the
// cipher of model-file portions beside nettle called directly on the same 128 KB chunks.
#include "vbase/modelfile/ugc22.h"
#include "vbase/modelfile/ugc_cipher.h"

#include <benchmark/benchmark.h>
#include <nettle/twofish.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kValues = 1000000;
constexpr size_t kChunk = 0x20000;

struct Value {
    int type;
    int32_t i;
    double d;
    float f;
    char text[12];
};

const std::vector<Value>& Values() {
    static const std::vector<Value> values = [] {
        std::mt19937 rng(3);
        std::vector<Value> v(kValues);
        for (Value& x : v) {
            x = Value{};
            switch (rng() % 6) {
            case 0:
                x.type = UGC_TYPE_INT;
                x.i = static_cast<int32_t>(rng() % 200); // mostly one byte
                break;
            case 1:
                x.type = UGC_TYPE_INT;
                x.i = static_cast<int32_t>(rng()); // any width, either sign
                break;
            case 2:
                x.type = UGC_TYPE_DOUBLE;
                x.d = static_cast<double>(rng() % 4096) / 8; // short forms
                break;
            case 3:
                x.type = UGC_TYPE_DOUBLE;
                x.d = static_cast<double>(rng()) / 3.0; // the full form
                break;
            case 4:
                x.type = UGC_TYPE_FLOAT;
                x.f = static_cast<float>(rng() % 1000) / 7.0f;
                break;
            default:
                x.type = UGC_TYPE_STRING;
                std::snprintf(x.text, sizeof x.text, "n%u", static_cast<unsigned>(rng() % 100000));
                break;
            }
        }
        return v;
    }();
    return values;
}

// The values' own bytes, as a writer of raw memory images would lay them out.
size_t RawSize() {
    size_t n = 0;
    for (const Value& v : Values())
        n += v.type == UGC_TYPE_INT      ? 4
             : v.type == UGC_TYPE_DOUBLE ? 8
             : v.type == UGC_TYPE_FLOAT  ? 4
                                         : std::strlen(v.text) + 1;
    return n;
}

size_t Encode(unsigned char* out) {
    unsigned char* p = out;
    for (const Value& v : Values()) {
        switch (v.type) {
        case UGC_TYPE_INT:
            ugc22_write_signed_int(&p, &v.i);
            break;
        case UGC_TYPE_DOUBLE:
            ugc22_write_double(&p, &v.d);
            break;
        case UGC_TYPE_FLOAT:
            ugc22_write_float(&p, &v.f);
            break;
        default:
            ugc22_write_string(&p, v.text);
            break;
        }
    }
    return static_cast<size_t>(p - out);
}

void BM_ValueEncode_ugc22(benchmark::State& state) {
    std::vector<unsigned char> out(kValues * 12);
    size_t n = 0;
    for (auto _ : state) {
        n = Encode(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
    state.counters["bytes_per_value"] = static_cast<double>(n) / kValues;
}

void BM_ValueDecode_ugc22(benchmark::State& state) {
    std::vector<unsigned char> in(kValues * 12);
    const size_t n = Encode(in.data());
    std::vector<Value> out(kValues);
    const std::vector<Value>& values = Values();
    for (auto _ : state) {
        ugc22_cursor c = ugc22_cursor_over(in.data(), n);
        for (size_t k = 0; k < kValues; ++k) {
            Value& v = out[k];
            switch (values[k].type) {
            case UGC_TYPE_INT:
                ugc22_read_signed_int(&c, &v.i);
                break;
            case UGC_TYPE_DOUBLE:
                ugc22_read_double(&c, &v.d);
                break;
            case UGC_TYPE_FLOAT:
                ugc22_read_float(&c, &v.f);
                break;
            default:
                ugc22_read_string_buf(&c, v.text, sizeof v.text);
                break;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}

// Both codec directions have the same baseline: the values' bytes copied as they are.
void CopyBaseline(benchmark::State& state) {
    const size_t n = RawSize();
    std::vector<unsigned char> from(n, 0x5A), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kValues));
}

void BM_ValueEncode_memcpyBaseline(benchmark::State& state) {
    CopyBaseline(state);
}
void BM_ValueDecode_memcpyBaseline(benchmark::State& state) {
    CopyBaseline(state);
}

const uint32_t kKey[8] = {0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210,
                          0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF};

void BM_Twofish_portionCipher(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    ugc_cipher* c = ugc_cipher_new();
    ugc_cipher_set_key(c, bits, kKey, 1);
    std::vector<unsigned char> buf(kChunk, 0x33);
    for (auto _ : state) {
        ugc_cipher_run(c, buf.data(), static_cast<int64_t>(buf.size()), buf.data());
        benchmark::ClobberMemory();
    }
    ugc_cipher_free(c);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

void BM_Twofish_nettleBaseline(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    uint8_t key[32];
    for (int i = 0; i < bits / 8; ++i)
        key[i] = static_cast<uint8_t>(kKey[i / 4] >> (8 * (i % 4)));
    twofish_ctx ctx;
    twofish_set_key(&ctx, static_cast<size_t>(bits / 8), key);
    std::vector<unsigned char> buf(kChunk, 0x33);
    for (auto _ : state) {
        twofish_encrypt(&ctx, buf.size(), buf.data(), buf.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kChunk));
}

} // namespace

BENCHMARK(BM_ValueEncode_ugc22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueEncode_memcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueDecode_ugc22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueDecode_memcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Twofish_portionCipher)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Twofish_nettleBaseline)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
