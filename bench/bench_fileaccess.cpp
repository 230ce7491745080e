// Naming file records (claim by the location types, split into components, full name back) beside
// realpath(3) on the same paths, all of which exist: once without asking the file system, and once
// with the folder question that naming on this machine asks.
#include "vbase/fileaccess/ofa.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

} // namespace

BENCHMARK(BM_Naming_ofa);
BENCHMARK(BM_Naming_ofaFolderQuestion);
BENCHMARK(BM_Naming_realpathBaseline);

BENCHMARK_MAIN();
