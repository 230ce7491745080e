// The memory manager beside the C library's allocator and mimalloc: pool slots and large blocks
// against malloc/free and calloc/free of the same sizes, pool slots against mimalloc's zero-filled
// mi_zalloc/mi_free (a pool slot is zero-filled too), the slots held at once from 10^2 to 10^6, and
// xar appends against std::vector::push_back. mimalloc is opened at run time with its own symbols kept
// to itself, so that it never replaces the C library's malloc, which the other baselines measure.
#include "vbase/toolkit/memmgr.h"
#include "vbase/toolkit/xar.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <type_traits>
#include <vector>

namespace {

memmgr_pool* poolFor(size_t size) {
    static auto* pools = new std::map<size_t, memmgr_pool*>;
    memmgr_pool*& pool = (*pools)[size];
    if (!pool) pool = pool_create(size, 0, 0);
    return pool;
}

/// mimalloc's allocation and free, or nulls when the library is not installed.
struct Mimalloc {
    void* (*zalloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;
};

const Mimalloc& mimalloc() {
    static const Mimalloc m = [] {
        Mimalloc r;
        void* lib = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) lib = dlopen("libmimalloc.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return r;
        r.zalloc = reinterpret_cast<void* (*)(size_t)>(dlsym(lib, "mi_zalloc"));
        r.free = reinterpret_cast<void (*)(void*)>(dlsym(lib, "mi_free"));
        if (!r.zalloc || !r.free) r = Mimalloc{};
        return r;
    }();
    return m;
}

/// The three ways to take and give back a block of `size` bytes, as the benchmarks use them.
struct PoolSlots {
    memmgr_pool* pool;
    explicit PoolSlots(size_t size) : pool(poolFor(size)) {}
    void* get() const { return pool_getmem(pool); }
    static void put(void* p) { pool_freemem(p); }
};
struct Malloc {
    size_t size;
    explicit Malloc(size_t n) : size(n) {}
    void* get() const { return std::malloc(size); }
    static void put(void* p) { std::free(p); }
};
struct Calloc {
    size_t size;
    explicit Calloc(size_t n) : size(n) {}
    void* get() const { return std::calloc(1, size); }
    static void put(void* p) { std::free(p); }
};
struct MiZalloc {
    size_t size;
    explicit MiZalloc(size_t n) : size(n) {}
    void* get() const { return mimalloc().zalloc(size); }
    static void put(void* p) { mimalloc().free(p); }
};

template <class A> bool usable(benchmark::State& state) {
    if constexpr (std::is_same_v<A, MiZalloc>) {
        if (!mimalloc().zalloc) {
            state.SkipWithError("libmimalloc is not installed");
            return false;
        }
    }
    return true;
}

// One block taken and given back, over and over.
template <class A> void pair(benchmark::State& state) {
    if (!usable<A>(state)) return;
    const A a(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        void* p = a.get();
        benchmark::DoNotOptimize(p);
        A::put(p);
    }
}

// n blocks taken, then all given back.
template <class A> void held(benchmark::State& state, int64_t n) {
    if (!usable<A>(state)) return;
    const A a(static_cast<size_t>(state.range(0)));
    std::vector<void*> blocks(static_cast<size_t>(n));
    for (auto _ : state) {
        for (void*& p : blocks)
            p = a.get();
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks)
            A::put(p);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

constexpr int kBatch = 1000;

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(16)->Arg(64)->Arg(256);
}

void BM_poolPair_Slot(benchmark::State& state) {
    pair<PoolSlots>(state);
}
BENCHMARK(BM_poolPair_Slot)->Apply(Sizes);

void BM_poolPair_MallocBaseline(benchmark::State& state) {
    pair<Malloc>(state);
}
BENCHMARK(BM_poolPair_MallocBaseline)->Apply(Sizes);

void BM_poolPair_CallocBaseline(benchmark::State& state) {
    pair<Calloc>(state);
}
BENCHMARK(BM_poolPair_CallocBaseline)->Apply(Sizes);

void BM_poolPair_mimallocBaseline(benchmark::State& state) {
    pair<MiZalloc>(state);
}
BENCHMARK(BM_poolPair_mimallocBaseline)->Apply(Sizes);

// A thousand blocks held, then all given back.
void BM_poolBatch_Slot(benchmark::State& state) {
    held<PoolSlots>(state, kBatch);
}
BENCHMARK(BM_poolBatch_Slot)->Apply(Sizes);

void BM_poolBatch_MallocBaseline(benchmark::State& state) {
    held<Malloc>(state, kBatch);
}
BENCHMARK(BM_poolBatch_MallocBaseline)->Apply(Sizes);

void BM_poolBatch_CallocBaseline(benchmark::State& state) {
    held<Calloc>(state, kBatch);
}
BENCHMARK(BM_poolBatch_CallocBaseline)->Apply(Sizes);

void BM_poolBatch_mimallocBaseline(benchmark::State& state) {
    held<MiZalloc>(state, kBatch);
}
BENCHMARK(BM_poolBatch_mimallocBaseline)->Apply(Sizes);

// From 10^2 to 10^6 blocks of 64 bytes held at once (the argument is the count).
void Counts(benchmark::internal::Benchmark* b) {
    for (int n : {100, 1000, 10000, 100000, 1000000})
        b->Arg(n);
}

template <class A> void heldCount(benchmark::State& state) {
    if (!usable<A>(state)) return;
    const A a(64);
    std::vector<void*> blocks(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (void*& p : blocks)
            p = a.get();
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks)
            A::put(p);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_poolHeld_Slot(benchmark::State& state) {
    heldCount<PoolSlots>(state);
}
BENCHMARK(BM_poolHeld_Slot)->Apply(Counts);

void BM_poolHeld_MallocBaseline(benchmark::State& state) {
    heldCount<Malloc>(state);
}
BENCHMARK(BM_poolHeld_MallocBaseline)->Apply(Counts);

void BM_poolHeld_mimallocBaseline(benchmark::State& state) {
    heldCount<MiZalloc>(state);
}
BENCHMARK(BM_poolHeld_mimallocBaseline)->Apply(Counts);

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
