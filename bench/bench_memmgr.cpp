// The memory manager beside glibc: pool slots and large blocks against malloc/free of the same
// sizes, and xar appends against std::vector::push_back.
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

memmgr_pool* poolFor(size_t size) {
    static auto* pools = new std::map<size_t, memmgr_pool*>;
    memmgr_pool*& pool = (*pools)[size];
    if (!pool) pool = pool_create(size, 0, 0);
    return pool;
}

constexpr int kBatch = 1000;

// One slot taken and given back, over and over.
void BM_poolPair_Slot(benchmark::State& state) {
    memmgr_pool* pool = poolFor(state.range(0));
    for (auto _ : state) {
        void* p = pool_getmem(pool);
        benchmark::DoNotOptimize(p);
        pool_freemem(p);
    }
}
BENCHMARK(BM_poolPair_Slot)->Arg(16)->Arg(64)->Arg(256);

void BM_poolPair_MallocBaseline(benchmark::State& state) {
    const size_t size = state.range(0);
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_poolPair_MallocBaseline)->Arg(16)->Arg(64)->Arg(256);

// A thousand slots taken, then all given back.
void BM_poolBatch_Slot(benchmark::State& state) {
    memmgr_pool* pool = poolFor(state.range(0));
    std::vector<void*> held(kBatch);
    for (auto _ : state) {
        for (void*& p : held)
            p = pool_getmem(pool);
        benchmark::DoNotOptimize(held.data());
        for (void* p : held)
            pool_freemem(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_poolBatch_Slot)->Arg(16)->Arg(64)->Arg(256);

void BM_poolBatch_MallocBaseline(benchmark::State& state) {
    const size_t size = state.range(0);
    std::vector<void*> held(kBatch);
    for (auto _ : state) {
        for (void*& p : held)
            p = std::malloc(size);
        benchmark::DoNotOptimize(held.data());
        for (void* p : held)
            std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_poolBatch_MallocBaseline)->Arg(16)->Arg(64)->Arg(256);

// Large blocks: zero-filled on allocation, poisoned on free, counted in the set's statistics.
void BM_large_Memmgr(benchmark::State& state) {
    const size_t size = state.range(0);
    for (auto _ : state) {
        void* p = memmgr_getmem(size);
        benchmark::DoNotOptimize(p);
        memmgr_freemem(p);
    }
}
BENCHMARK(BM_large_Memmgr)->Arg(64)->Arg(1024)->Arg(16384);

void BM_large_MallocBaseline(benchmark::State& state) {
    const size_t size = state.range(0);
    for (auto _ : state) {
        void* p = std::malloc(size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_large_MallocBaseline)->Arg(64)->Arg(1024)->Arg(16384);

// The zero fill alone, for a sense of what the poisoning on free adds.
void BM_large_CallocBaseline(benchmark::State& state) {
    const size_t size = state.range(0);
    for (auto _ : state) {
        void* p = std::calloc(1, size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_large_CallocBaseline)->Arg(64)->Arg(1024)->Arg(16384);

void BM_xar_Append(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        int* a = static_cast<int*>(xar_alloc(0, sizeof(int), 8));
        for (int i = 0; i < n; ++i)
            *static_cast<int*>(xar_append(&a, 1, &i)) = i;
        benchmark::DoNotOptimize(a);
        xar_free(&a);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_xar_Append)->Arg(1000)->Arg(100000);

void BM_xar_VectorPushBackBaseline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_xar_VectorPushBackBaseline)->Arg(1000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
