// The kernel interface's hot paths beside their baselines: a call through a journaling twin with
// the journal off against the direct call on the implementation, the deepest exception class's
// checked cast against dynamic_cast, and a kernel throw and catch against a plain C++ one.
#include "vbase/journal/KCommon_j.h"
#include "vbase/kernelapi/KCommon_i.h"
#include "vbase/kernelapi/KXException.h"
#include "vbase/kernelapi/KXException_i.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

static void BM_KObjGetObjState_twin(benchmark::State& state) {
    auto* impl = new KObj_i(KSTATE_ACTIVE);
    xrchandle<KObj> client(impl);
    xrchandle<KObj> twin(KObj::cast(impl->GetWrapper()));
    for (auto _ : state)
        benchmark::DoNotOptimize(twin->GetObjState());
}
BENCHMARK(BM_KObjGetObjState_twin);

static void BM_KObjGetObjState_directBaseline(benchmark::State& state) {
    xrchandle<KObj> client(new KObj_i(KSTATE_ACTIVE));
    for (auto _ : state)
        benchmark::DoNotOptimize(client->GetObjState());
}
BENCHMARK(BM_KObjGetObjState_directBaseline);

static void BM_KXSimpleSoftcast(benchmark::State& state) {
    xrchandle<xthrowable> e(new KXSimple_i(7));
    xobject* o = e.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(KXKernelError::softcast(o));
}
BENCHMARK(BM_KXSimpleSoftcast);

static void BM_KXSimpleSoftcast_dynamicCastBaseline(benchmark::State& state) {
    xrchandle<xthrowable> e(new KXSimple_i(7));
    xobject* o = e.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(dynamic_cast<KXKernelError*>(o));
}
BENCHMARK(BM_KXSimpleSoftcast_dynamicCastBaseline);

static void BM_ThrowInvalidArg(benchmark::State& state) {
    for (auto _ : state) {
        try {
            ThrowInvalidArg(1, 17);
        } catch (xthrowable* e) {
            benchmark::DoNotOptimize(KXInvalidArg::cast(e)->GetErrorCode());
            xrcrelease(e);
        }
    }
}
BENCHMARK(BM_ThrowInvalidArg);

static void BM_ThrowInvalidArg_cppThrowBaseline(benchmark::State& state) {
    for (auto _ : state) {
        try {
            throw std::invalid_argument("17");
        } catch (const std::invalid_argument& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_ThrowInvalidArg_cppThrowBaseline);

BENCHMARK_MAIN();
