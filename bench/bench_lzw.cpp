// LZW compression and decompression of memory buffers beside the compress tool on the same data.
// The tool runs as one child process per iteration, fed through pipes: on the 4 MB corpora its start
// costs about a millisecond, small beside the work. Many small portions (the classic engine) are set
// beside a plain memcpy of the same bytes instead, since a process per 10 KB portion would measure
// only process starts. Arguments: 0 text corpus, 1 binary corpus.
#include "vbase/modelfile/lzw.h"
#include "vbase/toolkit/memmgr.h"

#include "bench_compress_tool.h"
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::string;
constexpr size_t kCorpus = 4 << 20;

// Decimal numbers and words, like the text parts of model files.
Bytes TextCorpus() {
    static const char* words[] = {"POINT", "CURVE", "FACE", "EDGE", "LOOP", "SHELL", "$", "->", "NULL"};
    std::mt19937 rng(1);
    Bytes s;
    while (s.size() < kCorpus) {
        s += words[rng() % 9];
        s += ' ';
        s += std::to_string(rng() % 100000);
        s += rng() % 4 ? ", " : "\n";
    }
    s.resize(kCorpus);
    return s;
}

// Little-endian records of small integers and doubles, like the binary parts of model files.
Bytes BinaryCorpus() {
    std::mt19937 rng(2);
    Bytes s;
    while (s.size() < kCorpus) {
        uint32_t i = rng() % 5000;
        double d = (rng() % 1000) / 8.0;
        s.append(reinterpret_cast<const char*>(&i), sizeof i);
        s.append(reinterpret_cast<const char*>(&d), sizeof d);
    }
    s.resize(kCorpus);
    return s;
}

const Bytes& Corpus(int64_t which) {
    static const Bytes text = TextCorpus();
    static const Bytes binary = BinaryCorpus();
    return which == 0 ? text : binary;
}

const unsigned char* U(const Bytes& b) {
    return reinterpret_cast<const unsigned char*>(b.data());
}

// One stream of the whole input in portions of the given size (the last may be shorter).
size_t CompressInto(std::vector<unsigned char>& buf, const Bytes& in, size_t portion, int mode) {
    buf.resize(2 * in.size() + 256 * (in.size() / portion + 2));
    unsigned char* out = buf.data();
    lzw_state* state = nullptr;
    for (size_t at = 0; at < in.size(); at += portion)
        compress_buffer(&out, U(in) + at, &state, int64_t(std::min(portion, in.size() - at)), mode);
    lzw_compress_finish(&out, &state);
    return size_t(out - buf.data());
}

void Corpora(benchmark::internal::Benchmark* b) {
    b->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

void BM_Compress_lzw(benchmark::State& state) {
    const Bytes& in = Corpus(state.range(0));
    std::vector<unsigned char> buf;
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = CompressInto(buf, in, in.size(), LZW_MODE_FREQUENCY_BLOCK));
    state.counters["ratio"] = double(in.size()) / double(n);
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_Compress_lzw)->Apply(Corpora);

void BM_Compress_compressBaseline(benchmark::State& state) {
    const Bytes& in = Corpus(state.range(0));
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = benchtool::Compress("-c", in).size());
    state.counters["ratio"] = double(in.size()) / double(n);
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_Compress_compressBaseline)->Apply(Corpora);

// The same stream in 128 KB portions, each a call of the fast engine.
void BM_CompressPortions_lzw(benchmark::State& state) {
    const Bytes& in = Corpus(state.range(0));
    std::vector<unsigned char> buf;
    for (auto _ : state)
        benchmark::DoNotOptimize(CompressInto(buf, in, 128000, LZW_MODE_FREQUENCY_BLOCK));
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_CompressPortions_lzw)->Apply(Corpora);

void BM_CompressPortions_compressBaseline(benchmark::State& state) {
    BM_Compress_compressBaseline(state);
}
BENCHMARK(BM_CompressPortions_compressBaseline)->Apply(Corpora);

// Many separate 10 KB streams (classic engine, tables made for each stream).
constexpr size_t kSmall = 10000;

void BM_CompressSmallStreams_lzw(benchmark::State& state) {
    const Bytes in = Corpus(state.range(0)).substr(0, 100 * kSmall);
    std::vector<unsigned char> buf(2 * kSmall + 256);
    for (auto _ : state) {
        for (size_t at = 0; at < in.size(); at += kSmall) {
            unsigned char* out = buf.data();
            lzw_state* s = nullptr;
            compress_buffer(&out, U(in) + at, &s, kSmall, LZW_MODE_DEFAULT);
            lzw_compress_finish(&out, &s);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_CompressSmallStreams_lzw)->Apply(Corpora);

void BM_CompressSmallStreams_memcpyBaseline(benchmark::State& state) {
    const Bytes in = Corpus(state.range(0)).substr(0, 100 * kSmall);
    std::vector<unsigned char> buf(kSmall);
    for (auto _ : state) {
        for (size_t at = 0; at < in.size(); at += kSmall) {
            std::memcpy(buf.data(), in.data() + at, kSmall);
            benchmark::DoNotOptimize(buf.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_CompressSmallStreams_memcpyBaseline)->Apply(Corpora);

void BM_Decompress_lzw(benchmark::State& state) {
    const Bytes& in = Corpus(state.range(0));
    const Bytes z = benchtool::Compress("-c", in);
    std::vector<uint32_t> table(LZW_TABLE_ENTRIES);
    unsigned char* output = static_cast<unsigned char*>(memmgr_getmem(in.size() + 16));
    for (auto _ : state) {
        unlzw_state* s = nullptr;
        unsigned char* area = nullptr;
        int64_t n = uncompress_buffer(U(z), int64_t(z.size()), &output, &s, table.data(), &area, lzw_mem_size,
                                      lzw_mem_grow, nullptr);
        n += uncompress_close(&output, &s, table.data(), &area, lzw_mem_size, lzw_mem_grow, nullptr);
        if (size_t(n) != in.size()) state.SkipWithError("wrong size");
        benchmark::DoNotOptimize(output);
    }
    memmgr_freemem(output);
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_Decompress_lzw)->Apply(Corpora);

void BM_Decompress_uncompressBaseline(benchmark::State& state) {
    const Bytes& in = Corpus(state.range(0));
    const Bytes z = benchtool::Compress("-c", in);
    for (auto _ : state) {
        size_t n = benchtool::Compress("-dc", z).size();
        if (n != in.size()) state.SkipWithError("wrong size");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_Decompress_uncompressBaseline)->Apply(Corpora);

} // namespace

BENCHMARK_MAIN();
