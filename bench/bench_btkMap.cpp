// The sorted word map beside std::map, with the same pseudo-random keys, at a few sizes. The names
// put the operation first, so that each library benchmark pairs with its own baseline.
#include "vbase/toolkit/btkMap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

std::vector<uintptr_t> Keys(int64_t n) {
    std::mt19937_64 rng(42);
    std::vector<uintptr_t> keys(static_cast<size_t>(n));
    for (auto& k : keys)
        k = uintptr_t(rng() >> 1);
    return keys;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {100, 1000, 10000})
        b->Arg(n);
}

void BM_Insert_btkMap(benchmark::State& state) {
    std::vector<uintptr_t> keys = Keys(state.range(0));
    for (auto _ : state) {
        btkMap* map = nullptr;
        btkMapCreate(dsCompareInt, nullptr, &map);
        for (uintptr_t k : keys)
            btkMapAdd(map, k, k);
        benchmark::DoNotOptimize(map);
        btkMapDestroy(&map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Insert_btkMap)->Apply(Sizes);

void BM_Insert_stdMapBaseline(benchmark::State& state) {
    std::vector<uintptr_t> keys = Keys(state.range(0));
    for (auto _ : state) {
        std::map<uintptr_t, uintptr_t> map;
        for (uintptr_t k : keys)
            map[k] = k;
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Insert_stdMapBaseline)->Apply(Sizes);

void BM_Find_btkMap(benchmark::State& state) {
    std::vector<uintptr_t> keys = Keys(state.range(0));
    btkMap* map = nullptr;
    btkMapCreate(dsCompareInt, nullptr, &map);
    for (uintptr_t k : keys)
        btkMapAdd(map, k, k);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uintptr_t k : keys) {
            uintptr_t v;
            btkMapFind(map, k, &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    btkMapDestroy(&map);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Find_btkMap)->Apply(Sizes);

void BM_Find_stdMapBaseline(benchmark::State& state) {
    std::vector<uintptr_t> keys = Keys(state.range(0));
    std::map<uintptr_t, uintptr_t> map;
    for (uintptr_t k : keys)
        map[k] = k;
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uintptr_t k : keys)
            sum += map.find(k)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Find_stdMapBaseline)->Apply(Sizes);

} // namespace

BENCHMARK_MAIN();
