// Sequential reads of a memory file through the flat interface, 1 MiB at a time, beside memcpy of the
// same amount from a buffer of the same size: the cost of the handle, the memory file's stream and
// its blocks over copying the bytes once. And the same reads through a file record of the
// UniFilesystem type beside uni_read: the cost of the file-access layer over the flat interface.
#include "vbase/fileaccess/ofa.h"
#include "vbase/fileaccess/ofauni.h"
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

// Reads 1 MiB per iteration with read (true while it gave bytes), starting over with rewind at the
// file's end.
template <typename Read, typename Rewind> void ReadLoop(benchmark::State& st, Read read, Rewind rewind) {
    std::vector<char> out(kChunk);
    for (auto _ : st) {
        if (!read(out.data())) {
            rewind();
            read(out.data());
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * int64_t{kChunk});
}

// Reads the file through the flat interface.
void ReadThroughUni(benchmark::State& st) {
    MakeFile();
    uniHandle* h = uni_open(kPath, 0, 0);
    if (!h) {
        st.SkipWithError("the memory file does not open");
        return;
    }
    ReadLoop(
        st,
        [h](char* out) {
            int n = 0;
            return uni_read(h, out, kChunk, &n) && n > 0;
        },
        [h] { uni_rewind(h); });
    uni_close(h);
}

void BM_Read1MiB_uniRead(benchmark::State& st) {
    ReadThroughUni(st);
}
BENCHMARK(BM_Read1MiB_uniRead);

// The same reads through a record of type 2, opened for reading.
void BM_ReadRecord1MiB_ofaRead(benchmark::State& st) {
    MakeFile();
    ofa_register_uni_filesystem();
    Ofa_file* f = ofa_fopen_name(kPath, "r");
    if (!f) {
        st.SkipWithError("the record does not open");
        return;
    }
    ReadLoop(
        st,
        [f](char* out) {
            int n = 0;
            return ofa_read_file(f, kChunk, &n, out) == 0;
        },
        [f] { ofa_rewind_file(f); });
    ofa_dispose(&f);
}
BENCHMARK(BM_ReadRecord1MiB_ofaRead);

void BM_ReadRecord1MiB_uniReadBaseline(benchmark::State& st) {
    ReadThroughUni(st);
}
BENCHMARK(BM_ReadRecord1MiB_uniReadBaseline);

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
