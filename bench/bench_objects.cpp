// The object model's hot paths beside their natural baselines: handle copies against shared_ptr,
// string copies against std::string, type-map look-ups against std::map, checked casts against
// dynamic_cast.
#include "vbase/cip/cipTypeMap.h"
#include "vbase/cip/cipXException.h"
#include "vbase/cip/xany.h"
#include "vbase/cip/xrchandle.h"
#include "vbase/cip/xrtti.h"
#include "vbase/cip/xstring.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

static void BM_xrchandleCopy(benchmark::State& state) {
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
    for (auto _ : state) {
        xrchandle<cipXNativeException> copy(h);
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_xrchandleCopy);

static void BM_xrchandleCopy_sharedPtrBaseline(benchmark::State& state) {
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
    std::string s("a string long enough to leave the small-string buffer");
    for (auto _ : state) {
        std::string copy(s);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_xstringCopy_stdStringBaseline);

static void BM_xanyObjectCopy(benchmark::State& state) {
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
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

static void BM_cipRttiGetFromMap(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(cipRttiGetFromMap("ciplib::XInvalidSeqIndex"));
}
BENCHMARK(BM_cipRttiGetFromMap);

static void BM_cipRttiGetFromMap_stdMapBaseline(benchmark::State& state) {
    std::map<std::string, int> m;
    const char* names[] = {"bool",
                           "int",
                           "real",
                           "string",
                           "any",
                           "object",
                           "xrtti",
                           "xrttistruct",
                           "ciplib::XException",
                           "ciplib::XInvalidSeqIndex",
                           "ciplib::XTypeMismatch",
                           "cipjava::XTimeout"};
    int i = 0;
    for (const char* n : names)
        m[n] = i++;
    const std::string key = "ciplib::XInvalidSeqIndex";
    for (auto _ : state)
        benchmark::DoNotOptimize(m.find(key));
}
BENCHMARK(BM_cipRttiGetFromMap_stdMapBaseline);

static void BM_cipCast(benchmark::State& state) {
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
    xobject* o = h.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(cipXException::cast(o));
}
BENCHMARK(BM_cipCast);

static void BM_cipCast_dynamicCastBaseline(benchmark::State& state) {
    xrchandle<cipXNativeException> h = cipCreateNativeException("x");
    xobject* o = h.get();
    for (auto _ : state) {
        benchmark::DoNotOptimize(o);
        benchmark::DoNotOptimize(dynamic_cast<cipXException*>(o));
    }
}
BENCHMARK(BM_cipCast_dynamicCastBaseline);

BENCHMARK_MAIN();
