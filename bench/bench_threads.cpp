// Start-to-finish of a thread object on a parked worker beside a fresh std::thread.
#include "vbase/host/threading.h"
#include "vbase/toolkit/thrThread.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

class Empty : public thrThreadBase {
public:
    Empty() : thrThreadBase(false) {}
    void Run() override { benchmark::ClobberMemory(); }
};

void BM_StartJoin_thrThreadParkedWorker(benchmark::State& state) {
    vbase40_enable_threading();
    Empty t;
    t.Start(0, 0); // makes the worker that parks after each run
    t.Wait();
    for (auto _ : state) {
        t.Start(0, 0);
        t.Wait();
    }
}
BENCHMARK(BM_StartJoin_thrThreadParkedWorker)->UseRealTime();

void BM_StartJoin_stdThreadBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::thread th([] { benchmark::ClobberMemory(); });
        th.join();
    }
}
BENCHMARK(BM_StartJoin_stdThreadBaseline)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
