// The object model's hash table beside std::unordered_map with string keys, and the int sequence
// beside std::vector<int>. Names put the operation first, so each pairs with its own baseline.
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xsequence.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::vector<std::string> Keys(int64_t n) {
    std::mt19937_64 rng(42);
    std::vector<std::string> keys(static_cast<size_t>(n));
    for (auto& k : keys)
        k = "key/" + std::to_string(rng() % 100000000);
    return keys;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {100, 10000, 100000})
        b->Arg(n);
}

void BM_Insert_cipbdict(benchmark::State& state) {
    std::vector<std::string> keys = Keys(state.range(0));
    for (auto _ : state) {
        xrchandle<xintdictionary> d(xintdictionary::create());
        xint i = 0;
        for (const auto& k : keys)
            d->set(k.c_str(), i++);
        benchmark::DoNotOptimize(d.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Insert_cipbdict)->Apply(Sizes);

void BM_Insert_unorderedMapBaseline(benchmark::State& state) {
    std::vector<std::string> keys = Keys(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, int> m;
        int i = 0;
        for (const auto& k : keys)
            m[k] = i++;
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Insert_unorderedMapBaseline)->Apply(Sizes);

void BM_Find_cipbdict(benchmark::State& state) {
    std::vector<std::string> keys = Keys(state.range(0));
    xrchandle<xintdictionary> d(xintdictionary::create());
    xint i = 0;
    for (const auto& k : keys)
        d->set(k.c_str(), i++);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& k : keys) {
            xint v = 0;
            d->find(k.c_str(), &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Find_cipbdict)->Apply(Sizes);

void BM_Find_unorderedMapBaseline(benchmark::State& state) {
    std::vector<std::string> keys = Keys(state.range(0));
    std::unordered_map<std::string, int> m;
    int i = 0;
    for (const auto& k : keys)
        m[k] = i++;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& k : keys) {
            auto it = m.find(k.c_str()); // the same C-string key as the table is handed
            sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Find_unorderedMapBaseline)->Apply(Sizes);

void BM_Append_xintsequence(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        xrchandle<xintsequence> s(xintsequence::create());
        for (int i = 0; i < n; ++i)
            s->append(i);
        benchmark::DoNotOptimize(s.get());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Append_xintsequence)->Apply(Sizes);

void BM_Append_vectorBaseline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Append_vectorBaseline)->Apply(Sizes);

void BM_Get_xintsequence(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    xrchandle<xintsequence> s(xintsequence::create());
    for (int i = 0; i < n; ++i)
        s->append(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += s->get(i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Get_xintsequence)->Apply(Sizes);

void BM_Get_vectorBaseline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < n; ++i)
            sum += v.at(static_cast<size_t>(i)); // checked, like the sequence's get
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Get_vectorBaseline)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
