// The object model's hot paths beside their natural baselines: handle copies against shared_ptr,
// string copies against std::string, type-map look-ups against std::map of the same names (also
// from 10^2 to 10^6 names), checked casts against dynamic_cast.
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"
#include "vbase/cip/xstring.h"
#include "vbase/toolkit/dsStringMap.h"

#include "cip/cipTypeMapNames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

static void BM_xrchandleCopy(benchmark::State& state) {
    // The handle is made once, outside the loop, so a pass times one copy and the release of that
    // copy at the end of the body.
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
    for (auto _ : state) {
        xrchandle<cipXNativeException> copy(h);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_xrchandleCopy);

static void BM_xrchandleCopy_sharedPtrBaseline(benchmark::State& state) {
    // One shared object for all passes: the loop then measures the count going up and down, not an
    // allocation.
    auto p = std::make_shared<int>(1);
    for (auto _ : state) {
        std::shared_ptr<int> copy(p);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_xrchandleCopy_sharedPtrBaseline);

static void BM_xstringCopy(benchmark::State& state) {
    xstring s("a string long enough to leave the small-string buffer");
    for (auto _ : state) {
        xstring copy(s);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_xstringCopy);

static void BM_xstringCopy_stdStringBaseline(benchmark::State& state) {
    // At 53 characters the text exceeds the in-object buffer of the common std::string
    // implementations, so each copy allocates and frees.
    std::string s("a string long enough to leave the small-string buffer");
    for (auto _ : state) {
        std::string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_xstringCopy_stdStringBaseline);

static void BM_xanyObjectCopy(benchmark::State& state) {
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
    // The cast settles that the xany is built from an xobject pointer. h stays in scope for the
    // whole loop and holds the object as well.
    xany a(static_cast<xobject*>(h.get()));
    for (auto _ : state) {
        xany copy(a);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_xanyObjectCopy);

static void BM_xanyObjectCopy_sharedPtrBaseline(benchmark::State& state) {
    auto p = std::make_shared<int>(1);
    for (auto _ : state) {
        std::shared_ptr<int> copy(p);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_xanyObjectCopy_sharedPtrBaseline);

// Must stay a power of two: the loops wrap their index with i & (kStream - 1), so i = 1048576
// reads entry 0 again.
constexpr size_t kStream = size_t{1} << 20;

/// A long stream of random picks among the names, the same for both sides of a pair, so that no
/// side's branches can be learnt from a repeating sequence.
static std::vector<const std::string*> Stream(const std::vector<std::string>& names) {
    // The fixed seed makes the picks depend only on the list of names, so two benchmarks with
    // equal lists walk the same sequence.
    std::mt19937_64 rng(7);
    // The entries point into names rather than copying, so the caller must keep that vector alive
    // and unchanged while it uses the stream. names must not be empty either, since its size is
    // the divisor below.
    std::vector<const std::string*> stream(kStream);
    for (auto& s : stream)
        s = &names[rng() % names.size()];
    return stream;
}

// Every name of the type map, looked up in random order.
static void BM_cipRttiGetFromMap(benchmark::State& state) {
    // Declared before stream, which points into it, and const so that nothing can move the
    // strings.
    const std::vector<std::string> names = cipTypeMapNames();
    const auto stream = Stream(names);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(cipRttiGetFromMap(stream[i++ & (kStream - 1)]->c_str()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_cipRttiGetFromMap);

static void BM_cipRttiGetFromMap_stdMapBaseline(benchmark::State& state) {
    const std::vector<std::string> names = cipTypeMapNames();
    const auto stream = Stream(names);
    // Filled through cipRttiGetFromMap itself, so the baseline holds the same pointers under the
    // same names. The stream's entries are already std::string, so find builds no temporary key
    // inside the loop.
    std::map<std::string, xrtti*> map;
    for (const std::string& n : names)
        map[n] = cipRttiGetFromMap(n.c_str());
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(*stream[i++ & (kStream - 1)]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_cipRttiGetFromMap_stdMapBaseline);

/// n names shaped like the type map's: a module prefix and a class name with a number.
static std::vector<std::string> Names(int64_t n) {
    // The i % 5 below picks from this table; the divisor has to follow when an entry is added or
    // removed.
    static const char* const prefixes[] = {"ciplib::X", "cipjava::X", "kernel::K", "xrtti", "uni::Record"};
    std::vector<std::string> names;
    // The multiplication scatters the numbers so that neighbours in i are not neighbours in the
    // sorted list: i = 0 gives ciplib::X0, i = 1 gives cipjava::X54435579. The product is computed
    // in 64 bits and stays far below overflow at a million names.
    for (int64_t i = 0; i < n; ++i)
        names.push_back(prefixes[i % 5] + std::to_string(i * 2654435761u % 100000007));
    // std::unique only drops equal neighbours, so the sort must come first. It also gives the
    // ascending order in which the maps are filled.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Shared by both find benchmarks through Apply, so their results come out at the same sizes and
// can be compared row by row.
static void MapSizes(benchmark::internal::Benchmark* b) {
    for (int n : {100, 1000, 10000, 100000, 1000000})
        b->Arg(n);
}

// The type map's structure from 10^2 to 10^6 names (entered in order, which appends each one).
static void BM_TypeMapFind_dsStringMap(benchmark::State& state) {
    const std::vector<std::string> names = Names(state.range(0));
    const auto stream = Stream(names);
    dsStringMap map;
    for (const std::string& n : names)
        map.Set(n.c_str(), 1);
    size_t i = 0;
    // Adding up the results and handing over the sum after the loop keeps the look-ups from being
    // discarded, without a DoNotOptimize in each pass.
    uintptr_t sum = 0;
    for (auto _ : state)
        sum += map.Lookup(stream[i++ & (kStream - 1)]->c_str());
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeMapFind_dsStringMap)->Apply(MapSizes);

static void BM_TypeMapFind_stdMapBaseline(benchmark::State& state) {
    const std::vector<std::string> names = Names(state.range(0));
    const auto stream = Stream(names);
    // Every stream entry comes from the names entered here, so find cannot return end() and the
    // loop reads ->second directly. With the value 1 throughout, sum ends equal to the number of
    // passes.
    std::map<std::string, uintptr_t> map;
    for (const std::string& n : names)
        map[n] = 1;
    size_t i = 0;
    uintptr_t sum = 0;
    for (auto _ : state)
        sum += map.find(*stream[i++ & (kStream - 1)])->second;
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TypeMapFind_stdMapBaseline)->Apply(MapSizes);

static void BM_cipCast(benchmark::State& state) {
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
    // A plain pointer that relies on h for the object's life, so h must stay in scope until the
    // loop is done.
    xobject* o = h.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(cipXException::cast(o));
}
BENCHMARK(BM_cipCast);

static void BM_cipCast_dynamicCastBaseline(benchmark::State& state) {
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
    xobject* o = h.get();
    for (auto _ : state) {
        // Without this the compiler might work out the object's type, or do the cast once ahead of
        // the loop, and the loop would time nothing.
        benchmark::DoNotOptimize(o);
        benchmark::DoNotOptimize(dynamic_cast<cipXException*>(o));
    }
}
BENCHMARK(BM_cipCast_dynamicCastBaseline);

BENCHMARK_MAIN();
