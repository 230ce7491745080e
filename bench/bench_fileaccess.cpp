// The file-access layer beside the plain system calls:
//   - naming file records (claim by the location types, split into components, full name back)
//     beside realpath(3) on the same paths, all of which exist: once without asking the file
//     system, and once with the folder question that naming on this machine asks;
//   - reading a 64 MiB file through the record operations beside read(2), both in 64 KiB pieces;
//   - listing directories of 1k, 10k and 100k files into records beside a readdir loop that keeps
//     the names: read anew every time, and served from the directory cache.
#include "vbase/fileaccess/ofa.h"
#include "vbase/fileaccess/ofa_dir.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A small tree of models in a temporary directory and the names of its files and directories,
// in the forms names take: plain, with versions, with "." and "..", with runs of '/', directories.
struct Tree {
    std::string root;
    std::vector<std::string> names;

    Tree() {
        char tmpl[] = "/tmp/ofabench.XXXXXX";
        root = mkdtemp(tmpl);
        std::filesystem::create_directories(root + "/proj/parts/sub");
        std::filesystem::create_directories(root + "/proj/asm");
        for (const char* f :
             {"/proj/parts/bracket.prt", "/proj/parts/bracket.prt.12", "/proj/parts/sub/pin.prt.3",
              "/proj/asm/top.asm", "/proj/asm/top.asm.7", "/proj/parts/notes.txt"}) {
            std::FILE* out = std::fopen((root + f).c_str(), "w");
            if (out) std::fclose(out);
        }
        for (const char* n :
             {"/proj/parts/bracket.prt", "/proj/parts/bracket.prt.12", "/proj/parts/sub/pin.prt.3",
              "/proj/asm/top.asm.7", "/proj/parts/../asm/top.asm", "/proj/./parts/notes.txt",
              "/proj//parts/sub/../bracket.prt", "/proj/parts/sub/", "/proj/asm",
              "/proj/parts/sub/./pin.prt.3"})
            names.push_back(root + n);
    }
    ~Tree() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

const Tree& tree() {
    static Tree* t = new Tree;
    return *t;
}

void naming(benchmark::State& st, int mode) {
    const Tree& t = tree();
    Ofa_file* f = nullptr;
    ofa_alloc_orv_file(&f);
    char full[OFA_MAX_NAME];
    for (auto _ : st) {
        for (const std::string& n : t.names) {
            ofa_set_name_low(f, nullptr, n.c_str(), mode);
            ofa_get_full_name(f, full);
            benchmark::DoNotOptimize(full);
        }
    }
    ofa_free_orv_file(&f);
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(t.names.size()));
}

void BM_Naming_ofa(benchmark::State& st) {
    naming(st, 0);
}

void BM_Naming_ofaFolderQuestion(benchmark::State& st) {
    naming(st, -1);
}

void BM_Naming_realpathBaseline(benchmark::State& st) {
    const Tree& t = tree();
    char out[PATH_MAX];
    for (auto _ : st) {
        for (const std::string& n : t.names)
            benchmark::DoNotOptimize(realpath(n.c_str(), out));
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(t.names.size()));
}

// ---- reading ------------------------------------------------------------------------------------

void removeMadeDirs();

// The directories the benchmarks make, removed at exit.
std::vector<std::string>& madeDirs() {
    static auto* made = [] {
        std::atexit(removeMadeDirs);
        return new std::vector<std::string>;
    }();
    return *made;
}

void removeMadeDirs() {
    std::error_code ec;
    for (const std::string& d : madeDirs())
        std::filesystem::remove_all(d, ec);
}

constexpr size_t kFileSize = 64u << 20;
constexpr int kPiece = 64 << 10;

const std::string& bigFile() {
    static const std::string* path = [] {
        char tmpl[] = "/tmp/ofabench.XXXXXX";
        std::string made = mkdtemp(tmpl);
        madeDirs().push_back(made);
        std::string* p = new std::string(made + "/big.bin");
        std::FILE* out = std::fopen(p->c_str(), "wb");
        std::vector<char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = char(i * 31);
        for (size_t done = 0; out && done < kFileSize; done += block.size())
            std::fwrite(block.data(), 1, block.size(), out);
        if (out) std::fclose(out);
        return p;
    }();
    return *path;
}

void BM_Read64MiB_ofa(benchmark::State& st) {
    const std::string& path = bigFile();
    std::vector<char> buffer(kPiece);
    for (auto _ : st) {
        Ofa_file* f = ofa_fopen_name_low(path.c_str(), "rb", 0);
        if (!f) {
            st.SkipWithError("not opened");
            break;
        }
        size_t total = 0;
        int count = 0;
        while (ofa_read_file(f, kPiece, &count, buffer.data()) == 0)
            total += size_t(count);
        ofa_dispose(&f);
        benchmark::DoNotOptimize(total);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kFileSize));
}

void BM_Read64MiB_readBaseline(benchmark::State& st) {
    const std::string& path = bigFile();
    std::vector<char> buffer(kPiece);
    for (auto _ : st) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t total = 0;
        ssize_t n = 0;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            total += size_t(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kFileSize));
}

// ---- listing --------------------------------------------------------------------------------------

// A directory of n files, made once per size.
const std::string& listedDir(int n) {
    static std::map<int, std::string>* dirs = new std::map<int, std::string>;
    auto it = dirs->find(n);
    if (it != dirs->end()) return it->second;
    char tmpl[] = "/tmp/ofabench.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    madeDirs().push_back(dir);
    for (int i = 0; i < n; ++i) {
        std::string name =
            dir + "/part" + std::to_string(i) + (i % 3 ? ".prt" : ".prt." + std::to_string(i % 7 + 1));
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    return dirs->emplace(n, dir + "/").first->second;
}

// Sets the directory's times: now (a listing is read anew), or ten seconds back (it may be kept).
void touch(const std::string& dir, bool old) {
    struct timespec t[2];
    clock_gettime(CLOCK_REALTIME, &t[0]);
    if (old) t[0].tv_sec -= 10;
    t[1] = t[0];
    utimensat(AT_FDCWD, dir.c_str(), t, 0);
}

void listing(benchmark::State& st, bool cached) {
    const std::string& dir = listedDir(int(st.range(0)));
    Ofa_file* d = nullptr;
    ofa_alloc_orv_file(&d);
    ofa_set_name(d, dir.c_str());
    touch(dir, cached);
    int count = 0;
    for (auto _ : st) {
        if (!cached) {
            st.PauseTiming();
            touch(dir, false);
            st.ResumeTiming();
        }
        Ofa_file** records = nullptr;
        if (ofa_scandir_all(d, OFA_SCAN_FILES, nullptr, &count, &records) != 0) {
            st.SkipWithError("not listed");
            break;
        }
        benchmark::DoNotOptimize(records);
    }
    ofa_free_orv_file(&d);
    st.SetItemsProcessed(int64_t(st.iterations()) * st.range(0));
    st.counters["entries"] = count;
}

void BM_List_ofa(benchmark::State& st) {
    listing(st, false);
}

void BM_List_ofaFromCache(benchmark::State& st) {
    listing(st, true);
}

void BM_List_readdirBaseline(benchmark::State& st) {
    const std::string& dir = listedDir(int(st.range(0)));
    std::vector<std::string> names;
    for (auto _ : st) {
        st.PauseTiming();
        touch(dir, false);
        st.ResumeTiming();
        names.clear();
        DIR* d = ::opendir(dir.c_str());
        while (struct dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
            names.emplace_back(e->d_name);
        }
        ::closedir(d);
        benchmark::DoNotOptimize(names.data());
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * st.range(0));
}

} // namespace

BENCHMARK(BM_Naming_ofa);
BENCHMARK(BM_Naming_ofaFolderQuestion);
BENCHMARK(BM_Naming_realpathBaseline);
BENCHMARK(BM_Read64MiB_ofa)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read64MiB_readBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List_ofa)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List_ofaFromCache)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_List_readdirBaseline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
