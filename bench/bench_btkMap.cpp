// The sorted word map beside std::map, with the same pseudo-random keys, from 10^2 to 10^6 entries.
// Look-ups follow one long stream of random keys of the map (2^20 of them, the same stream for both
// sides), so that neither side's branches can be learnt from a repeating sequence. The names put the
// operation first, so that each library benchmark pairs with its own baseline.
#include "vbase/toolkit/btkMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

constexpr size_t kStream = size_t{1} << 20;

/// The keys to look up, in a random order that does not repeat within the stream.
std::vector<uintptr_t> Stream(const std::vector<uintptr_t>& keys) {
    std::mt19937_64 rng(7);
    std::vector<uintptr_t> stream(kStream);
    for (auto& k : stream)
        k = keys[rng() % keys.size()];
    return stream;
}

/// A caller's compare function: the signed-word order, called through the map's pointer.
int CompareWords(const void* key, const void* entry) {
    intptr_t a = *static_cast<const intptr_t*>(key);
    intptr_t b = *static_cast<const intptr_t*>(entry);
    return (a > b) - (a < b);
}

void InsertSizes(benchmark::internal::Benchmark* b) {
    for (int n : {100, 1000, 10000})
        b->Arg(n);
}

void FindSizes(benchmark::internal::Benchmark* b) {
    for (int n : {100, 1000, 10000, 100000, 1000000})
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
BENCHMARK(BM_Insert_btkMap)->Apply(InsertSizes);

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
BENCHMARK(BM_Insert_stdMapBaseline)->Apply(InsertSizes);

/// Look-ups in a map of n keys made with the compare function (entered in key order, which
/// appends each one).
void FindIn(benchmark::State& state, btkMapCompareFunc compare) {
    std::vector<uintptr_t> keys = Keys(state.range(0));
    const std::vector<uintptr_t> stream = Stream(keys);
    std::sort(keys.begin(), keys.end(), [](uintptr_t a, uintptr_t b) { return intptr_t(a) < intptr_t(b); });
    btkMap* map = nullptr;
    btkMapCreate(compare, nullptr, &map);
    for (uintptr_t k : keys)
        btkMapAdd(map, k, k);
    size_t i = 0;
    uintptr_t sum = 0;
    for (auto _ : state) {
        uintptr_t v = 0;
        btkMapFind(map, stream[i++ & (kStream - 1)], &v);
        sum += v;
    }
    benchmark::DoNotOptimize(sum);
    btkMapDestroy(&map);
    state.SetItemsProcessed(state.iterations());
}

// With a caller's compare function: one call through the pointer per halving.
void BM_Find_btkMap(benchmark::State& state) {
    FindIn(state, CompareWords);
}
BENCHMARK(BM_Find_btkMap)->Apply(FindSizes);

// With the map's own signed-word order, which it compares without a call.
void BM_Find_btkMapOwnOrder(benchmark::State& state) {
    FindIn(state, dsCompareInt);
}
BENCHMARK(BM_Find_btkMapOwnOrder)->Apply(FindSizes);

void BM_Find_stdMapBaseline(benchmark::State& state) {
    std::vector<uintptr_t> keys = Keys(state.range(0));
    const std::vector<uintptr_t> stream = Stream(keys);
    std::map<intptr_t, uintptr_t> map;
    for (uintptr_t k : keys)
        map[intptr_t(k)] = k;
    size_t i = 0;
    uintptr_t sum = 0;
    for (auto _ : state)
        sum += map.find(intptr_t(stream[i++ & (kStream - 1)]))->second;
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Find_stdMapBaseline)->Apply(FindSizes);

} // namespace

BENCHMARK_MAIN();
