// A file copy through two file stream buffers beside the same copy with read(2) and write(2), with
// one buffer size for both: the buffers' cache block and the raw loop's chunk.
#include "vbase/net/btkFileBuf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// 8 << 20 is 8,388,608 bytes, which makes 2048 chunks of 4096 bytes or 128 chunks of 65536, so
// both sizes divide the file evenly.
constexpr size_t kFileBytes = 8 << 20;

// A source file of kFileBytes in a fresh directory, removed at exit.
struct Files {
    std::string dir, source, target;
    Files() {
        // An empty TMPDIR counts as unset, so both cases fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/bench_net.XXXXXX";
        // mkdtemp overwrites the six X's in place, so it needs the writable buffer, and dir may
        // only be taken from tmpl afterwards.
        if (!::mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        source = dir + "/source";
        target = dir + "/target";
        std::vector<char> data(kFileBytes);
        // i * 131 repeats every 256 bytes as a char; the i >> 9 term shifts the pattern by one
        // every 512 bytes, so byte 0 is 0 and byte 512 is 1.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 131 + (i >> 9));
        int fd = ::open(source.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size())) std::abort();
        ::close(fd);
    }
    // rmdir only removes an empty directory, so both files have to go first.
    ~Files() {
        ::unlink(source.c_str());
        ::unlink(target.c_str());
        ::rmdir(dir.c_str());
    }
};

// Built on the first call and shared by both benchmarks, so the source is written once, outside
// the timed loops.
Files& TheFiles() {
    static Files files;
    return files;
}

void BM_FileCopy_btkFileBuf(benchmark::State& state) {
    const uint32_t size = uint32_t(state.range(0));
    Files& f = TheFiles();
    std::vector<char> chunk(size);
    for (auto _ : state) {
        btkFileBuf in(size), out(size);
        if (!in.Open(f.source.c_str(), btkFileBuf::kIn | btkFileBuf::kBinary) ||
            !out.Open(f.target.c_str(), btkFileBuf::kOut | btkFileBuf::kBinary))
            state.SkipWithError("open failed");
        std::streamsize n;
        // The last sgetn may return less than size, so sputn gets n; a count of 0 ends the copy.
        while ((n = in.sgetn(chunk.data(), std::streamsize(size))) > 0)
            out.sputn(chunk.data(), n);
        out.Close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

void BM_FileCopy_readWriteBaseline(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    Files& f = TheFiles();
    std::vector<char> chunk(size);
    for (auto _ : state) {
        int in = ::open(f.source.c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC empties the target left by the previous pass, and O_CREAT covers the first one.
        int out = ::open(f.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (in < 0 || out < 0) state.SkipWithError("open failed");
        ssize_t n;
        while ((n = ::read(in, chunk.data(), size)) > 0)
            if (::write(out, chunk.data(), size_t(n)) != n) state.SkipWithError("write failed");
        ::close(in);
        ::close(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
}

BENCHMARK(BM_FileCopy_btkFileBuf)->Arg(4096)->Arg(65536);
BENCHMARK(BM_FileCopy_readWriteBaseline)->Arg(4096)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
