// Sequential reads of a memory file through the flat interface, 1 MiB at a time, beside memcpy of the
// same amount from a buffer of the same size: the cost of the handle, the memory file's stream and
// its blocks over copying the bytes once.
#include "vbase/unifiles/uni.h"
#include "vbase/unifiles/unimem.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kChunk = 1 << 20;
constexpr int kFileSize = 64 << 20;
constexpr const char* kPath = "mem:/bench/data";

// The file, written once through the flat interface.
void MakeFile() {
    static bool made = false;
    if (made) return;
    uni_register_memory_location();
    uni_dir_create("mem:/bench");
    std::vector<char> chunk(kChunk);
    uniHandle* h = uni_open(kPath, 1, 0);
    for (int i = 0; i < kFileSize / kChunk; ++i) {
        std::memset(chunk.data(), 'a' + i % 26, chunk.size());
        uni_write(h, chunk.data(), kChunk, 0);
    }
    uni_close(h);
    made = true;
}

void BM_Read1MiB_uniRead(benchmark::State& st) {
    MakeFile();
    uniHandle* h = uni_open(kPath, 0, 0);
    if (!h) {
        st.SkipWithError("the memory file does not open");
        return;
    }
    std::vector<char> out(kChunk);
    for (auto _ : st) {
        int n = 0;
        if (!uni_read(h, out.data(), kChunk, &n) || n == 0) {
            uni_rewind(h);
            uni_read(h, out.data(), kChunk, &n);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * int64_t{kChunk});
    uni_close(h);
}
BENCHMARK(BM_Read1MiB_uniRead);

void BM_Read1MiB_memcpyBaseline(benchmark::State& st) {
    std::vector<char> file(kFileSize, 'a');
    std::vector<char> out(kChunk);
    size_t at = 0;
    for (auto _ : st) {
        if (at == file.size()) at = 0;
        std::memcpy(out.data(), file.data() + at, kChunk);
        at += kChunk;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * int64_t{kChunk});
}
BENCHMARK(BM_Read1MiB_memcpyBaseline);

} // namespace

BENCHMARK_MAIN();
