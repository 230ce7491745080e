// The procedural code's glob matcher beside the runtime library's fnmatch, on patterns both read
// alike: a star-heavy pattern that fails against a long run of one letter (the case that makes
// backtracking explode), a file-name pattern over a listing, and a long name with a star in the middle.
#include "vbase/toolkit/orv_chars.h"

#include <benchmark/benchmark.h>

#include <fnmatch.h>
#include <string>
#include <vector>

namespace {

struct Input {
    std::string pattern;
    std::vector<std::string> texts;
};

std::string Repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

const Input& Case(int64_t which) {
    static const std::vector<Input> cases = [] {
        std::vector<Input> c;
        c.push_back({Repeat("*a", 2047) + "b", {std::string(4096, 'a')}});
        Input listing{"__ovktempfile__*.neu[0-9]", {}};
        for (int i = 0; i < 200; ++i)
            listing.texts.push_back("__ovktempfile__" + std::to_string(i * 7919) +
                                    (i % 3 ? ".neu7" : ".prt"));
        c.push_back(listing);
        c.push_back({"part_*_rev?.prt", {"part_" + std::string(4000, 'x') + "_rev3.prt"}});
        return c;
    }();
    return cases[size_t(which)];
}

void BM_Glob_orvGlob(benchmark::State& st) {
    const Input& in = Case(st.range(0));
    for (auto _ : st)
        for (const std::string& t : in.texts)
            benchmark::DoNotOptimize(orv_glob_match(in.pattern.c_str(), t.c_str(), 0));
}
BENCHMARK(BM_Glob_orvGlob)->DenseRange(0, 2);

void BM_Glob_fnmatchBaseline(benchmark::State& st) {
    const Input& in = Case(st.range(0));
    for (auto _ : st)
        for (const std::string& t : in.texts)
            benchmark::DoNotOptimize(fnmatch(in.pattern.c_str(), t.c_str(), 0));
}
BENCHMARK(BM_Glob_fnmatchBaseline)->DenseRange(0, 2);

} // namespace

BENCHMARK_MAIN();
