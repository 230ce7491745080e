// Journaled calls beside the same calls made on the object itself: through a journaling twin while a
// journal records (into a client stream that keeps nothing), through the twin while no journal
// runs, and two baselines: the call made directly on the implementation (a call through its
// interface that the compiler can neither inline nor hoist, as a client's call into the library),
// and the forwarding a twin does without any journal record (a call that calls the implementation
// through the interface pointer the twin keeps). After the runs, the extra time of each twin call
// over each baseline is printed per call.
#include "vbase/cip/xrchandle.h"
#include "vbase/journal/kkJournal.h"
#include "vbase/journal/kkJournalBase.h"
#include "vbase/journal/kkWrap.h"
#include "vbase/kernelapi/KByteBuffer.h"
#include "vbase/kernelapi/KCStream.h"
#include "vbase/kernelapi/KCommon_i.h"
#include "vbase/kernelapi/kkImplRoot.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

/// A client stream that keeps nothing: the target of the calls, and the journal's stream. Its
/// operations are never inlined, so that a direct call costs what a call into a kernel object does.
class DiscardStream : public KCStream {
public:
    [[gnu::noinline]] void Read(xrchandle<KByteBuffer> buffer, int) override { buffer->SetCount(0); }
    [[gnu::noinline]] bool Write(xrchandle<KByteBuffer> buffer) override {
        bytes += buffer->GetCount();
        return true;
    }
    [[gnu::noinline]] int GetPos() override { return static_cast<int>(bytes & 0x7fffffff); }
    [[gnu::noinline]] bool SetPos(int position) override { return position >= -1; }
    [[gnu::noinline]] bool DoClose() override { return true; }

    long long bytes = 0;
};

/// The pointer as the loop sees it: unknown to the compiler on every iteration.
template <class T> T* opaque(T* p) {
    benchmark::DoNotOptimize(p);
    return p;
}

/// The forwarding step of a twin: a call that calls the target through its interface.
[[gnu::noinline]] bool forwardWrite(KCStream* target, xrchandle<KByteBuffer> buffer) {
    return target->Write(std::move(buffer));
}
[[gnu::noinline]] bool forwardSetPos(KCStream* target, int position) {
    return target->SetPos(position);
}
[[gnu::noinline]] KObjState forwardGetObjState(KObj* target) {
    return target->GetObjState();
}

/// A kernel object with a state.
class BenchObj : public KObj_i {
public:
    BenchObj() : KObj_i(KSTATE_ACTIVE) {}
};

enum class Mode { Recording, Off };

/// The stream the calls are made on, its twin (named in the journal) and, while recording, the
/// journal's own stream.
struct StreamSetup {
    explicit StreamSetup(Mode mode) {
        twin = kkMakeClientWrapper(target);
        if (mode == Mode::Recording) {
            kkJournal::StartEx(journalHeld);
            kkJournal name("Setup");
            name << static_cast<KCCommon*>(twin.get());
        }
    }
    ~StreamSetup() { kkJournal::Stop(); }

    DiscardStream* stream = new DiscardStream;
    xrchandle<KCStream> target{stream};
    xrchandle<KCStream> twin;
    DiscardStream* journal = new DiscardStream;
    xrchandle<KCStream> journalHeld{journal};
};

unsigned char g_bytes[] = "hello";

template <Mode M> void writeThroughTwin(benchmark::State& state) {
    StreamSetup s(M);
    xrchandle<KByteBuffer> buffer(new KByteBuffer(g_bytes, 5, 5));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.twin->Write(buffer));
    state.counters["journal_bytes_per_call"] =
        benchmark::Counter(static_cast<double>(s.journal->bytes), benchmark::Counter::kAvgIterations);
}

void BM_Write_journaled(benchmark::State& state) {
    writeThroughTwin<Mode::Recording>(state);
}
BENCHMARK(BM_Write_journaled);

void BM_Write_journalOff(benchmark::State& state) {
    writeThroughTwin<Mode::Off>(state);
}
BENCHMARK(BM_Write_journalOff);

void BM_Write_plainBaseline(benchmark::State& state) {
    StreamSetup s(Mode::Off);
    KCStream* target = s.target.get();
    xrchandle<KByteBuffer> buffer(new KByteBuffer(g_bytes, 5, 5));
    for (auto _ : state)
        benchmark::DoNotOptimize(opaque(target)->Write(buffer));
}
BENCHMARK(BM_Write_plainBaseline);

void BM_Write_forwardBaseline(benchmark::State& state) {
    StreamSetup s(Mode::Off);
    KCStream* target = s.target.get();
    xrchandle<KByteBuffer> buffer(new KByteBuffer(g_bytes, 5, 5));
    for (auto _ : state)
        benchmark::DoNotOptimize(forwardWrite(opaque(target), buffer));
}
BENCHMARK(BM_Write_forwardBaseline);

template <Mode M> void setPosThroughTwin(benchmark::State& state) {
    StreamSetup s(M);
    int position = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.twin->SetPos(position++ & 1023));
}

void BM_SetPos_journaled(benchmark::State& state) {
    setPosThroughTwin<Mode::Recording>(state);
}
BENCHMARK(BM_SetPos_journaled);

void BM_SetPos_journalOff(benchmark::State& state) {
    setPosThroughTwin<Mode::Off>(state);
}
BENCHMARK(BM_SetPos_journalOff);

void BM_SetPos_plainBaseline(benchmark::State& state) {
    StreamSetup s(Mode::Off);
    KCStream* target = s.target.get();
    int position = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(opaque(target)->SetPos(position++ & 1023));
}
BENCHMARK(BM_SetPos_plainBaseline);

void BM_SetPos_forwardBaseline(benchmark::State& state) {
    StreamSetup s(Mode::Off);
    KCStream* target = s.target.get();
    int position = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(forwardSetPos(opaque(target), position++ & 1023));
}
BENCHMARK(BM_SetPos_forwardBaseline);

template <Mode M> void stateThroughTwin(benchmark::State& state) {
    StreamSetup s(M); // the journal, when recording
    auto* object = new BenchObj;
    xrchandle<KObj> held(object);
    xrchandle<KObj> twin(KObj::cast(object->GetWrapper()));
    for (auto _ : state)
        benchmark::DoNotOptimize(twin->GetObjState());
}

void BM_GetObjState_journaled(benchmark::State& state) {
    stateThroughTwin<Mode::Recording>(state);
}
BENCHMARK(BM_GetObjState_journaled);

void BM_GetObjState_journalOff(benchmark::State& state) {
    stateThroughTwin<Mode::Off>(state);
}
BENCHMARK(BM_GetObjState_journalOff);

void BM_GetObjState_plainBaseline(benchmark::State& state) {
    xrchandle<KObj> object(new BenchObj);
    KObj* target = object.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(opaque(target)->GetObjState());
}
BENCHMARK(BM_GetObjState_plainBaseline);

void BM_GetObjState_forwardBaseline(benchmark::State& state) {
    xrchandle<KObj> object(new BenchObj);
    KObj* target = object.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(forwardGetObjState(opaque(target)));
}
BENCHMARK(BM_GetObjState_forwardBaseline);

/// The console report, followed by the extra time per call of each twin call over its baselines.
class ExtraCostReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                nanoseconds_[r.benchmark_name()] = r.GetAdjustedRealTime() * factor(r.time_unit);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nextra time per call: over the call on the implementation (plain) and over the\n"
                    "forwarding of a twin without a journal record (forward)\n");
        for (const auto& [name, ns] : nanoseconds_) {
            if (name.find("Baseline") != std::string::npos) continue;
            std::string call = name.substr(0, name.rfind('_'));
            auto plain = nanoseconds_.find(call + "_plainBaseline");
            auto forward = nanoseconds_.find(call + "_forwardBaseline");
            if (plain == nanoseconds_.end() || forward == nanoseconds_.end()) continue;
            std::printf("  %-28s plain %+8.1f ns   forward %+8.1f ns\n", name.c_str(), ns - plain->second,
                        ns - forward->second);
        }
    }

private:
    static double factor(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
    std::map<std::string, double> nanoseconds_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ExtraCostReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
