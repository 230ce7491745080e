// Toolkit locks with the threading switch off (the library's normal state) beside an uncontended
// std::mutex.
#include "vbase/toolkit/thrMutex.h"

#include <benchmark/benchmark.h>

#include <mutex>

static void BM_LockUnlock_thrMutexSwitchOff(benchmark::State& state) {
    thrMutex m(1);
    for (auto _ : state) {
        m.Lock();
        m.Unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LockUnlock_thrMutexSwitchOff);

static void BM_LockUnlock_stdMutexBaseline(benchmark::State& state) {
    std::mutex m;
    for (auto _ : state) {
        m.lock();
        m.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LockUnlock_stdMutexBaseline);

BENCHMARK_MAIN();
