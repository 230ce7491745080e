// LZW compression and decompression of memory buffers beside the compress tool on the same data.
// The tool runs as one child process per iteration, fed through pipes: on the 4 MB corpora its start
// costs about a millisecond, small beside the work. Many small portions (the classic engine) are set
// beside a plain memcpy of the same bytes instead, since a process per 10 KB portion would measure
// only process starts. Arguments: 0 text corpus, 1 binary corpus.
#include "vbase/modelfile/lzw.h"
#include "vbase/toolkit/memmgr.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char** environ;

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

// Runs the tool with the arguments, feeding it the input and collecting its output.
Bytes Tool(const char* arg, const Bytes& in) {
    int inPipe[2], outPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    char prog[] = "/usr/bin/compress";
    std::string a = arg;
    char* argv[] = {prog, a.data(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, prog, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(inPipe[0]);
    close(outPipe[1]);
    // A blocking write of more than the pipe has room for would wait while the child waits on us.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    Bytes out;
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        return out;
    }
    size_t sent = 0;
    struct pollfd fds[2] = {{inPipe[1], POLLOUT, 0}, {outPipe[0], POLLIN, 0}};
    char buf[65536];
    while (fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0) break;
        if (fds[0].fd >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(fds[0].fd, in.data() + sent, std::min<size_t>(in.size() - sent, 65536));
            if (n > 0) sent += size_t(n);
            if ((n < 0 && errno != EAGAIN) || sent == in.size()) {
                close(fds[0].fd);
                fds[0].fd = -1;
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(fds[1].fd, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, size_t(n));
            } else {
                close(fds[1].fd);
                fds[1].fd = -1;
            }
        }
    }
    if (fds[0].fd >= 0) close(fds[0].fd);
    int status;
    waitpid(pid, &status, 0);
    return out;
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
        benchmark::DoNotOptimize(n = Tool("-c", in).size());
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
    const Bytes z = Tool("-c", in);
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
    const Bytes z = Tool("-c", in);
    for (auto _ : state) {
        size_t n = Tool("-dc", z).size();
        if (n != in.size()) state.SkipWithError("wrong size");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * in.size()));
}
BENCHMARK(BM_Decompress_uncompressBaseline)->Apply(Corpora);

} // namespace

BENCHMARK_MAIN();
