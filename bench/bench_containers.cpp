// The object model's hash table beside std::unordered_map with keys "key/" + a decimal number
// (look-ups from 10^2 to 10^6 keys, in a long random stream), and the int sequence beside
// std::vector<int>. Names put the operation first, so each pairs with its own baseline.
#include "vbase/cip/xdictionary.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xsequence.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

/// n distinct keys "key/" + a decimal number of up to 8 digits, in no order.
std::vector<std::string> Keys(int64_t n) {
    std::vector<std::string> keys(static_cast<size_t>(n));
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = "key/" + std::to_string(i * 7919 % 10000019);
    return keys;
}

void Sizes(benchmark::internal::Benchmark* b) {
    for (int n : {100, 10000, 100000})
        b->Arg(n);
}

void FindSizes(benchmark::internal::Benchmark* b) {
    for (int n : {100, 1000, 10000, 100000, 1000000})
        b->Arg(n);
}

constexpr size_t kStream = size_t{1} << 20;

/// The keys to look up: a long stream of random picks, the same for both sides of a pair.
std::vector<const std::string*> Stream(const std::vector<std::string>& keys) {
    std::mt19937_64 rng(7);
    std::vector<const std::string*> stream(kStream);
    for (auto& k : stream)
        k = &keys[rng() % keys.size()];
    return stream;
}

/// A table of n keys and its look-up stream, made once per size and kept for the process: the
/// largest ones take seconds to fill.
template <class Table> struct Filled {
    std::vector<std::string> keys;
    std::vector<const std::string*> stream;
    Table table;
};

template <class Table, class Fill> Filled<Table>& FilledOnce(int64_t n, Fill fill) {
    static std::map<int64_t, Filled<Table>*> made;
    Filled<Table>*& f = made[n];
    if (!f) {
        f = new Filled<Table>{Keys(n), {}, {}};
        f->stream = Stream(f->keys);
        fill(f->table, f->keys);
    }
    return *f;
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
    auto& f = FilledOnce<xrchandle<xintdictionary>>(state.range(0), [](auto& d, const auto& keys) {
        d = xrchandle<xintdictionary>(xintdictionary::create());
        xint i = 0;
        for (const auto& k : keys)
            d->set(k.c_str(), i++);
    });
    xintdictionary* d = f.table.get();
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        xint v = 0;
        d->find(f.stream[i++ & (kStream - 1)]->c_str(), &v);
        sum += v;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Find_cipbdict)->Apply(FindSizes);

void BM_Find_unorderedMapBaseline(benchmark::State& state) {
    auto& f = FilledOnce<std::unordered_map<std::string, int>>(state.range(0), [](auto& m, const auto& keys) {
        int i = 0;
        for (const auto& k : keys)
            m[k] = i++;
    });
    size_t i = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        auto it = f.table.find(f.stream[i++ & (kStream - 1)]->c_str()); // the C-string key the table gets
        sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Find_unorderedMapBaseline)->Apply(FindSizes);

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
