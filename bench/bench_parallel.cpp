// What a parallel loop costs beyond its work: handing out empty chunks on N
// threads whose pooled threads are awake (loops back to back) or asleep
// (loops a millisecond apart, as between two host calls). The thresholds of
// frame::parallel::plan rest on these figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "frame/parallel.h"

namespace {

using frame::parallel::Plan;
using frame::parallel::Split;

void emptyLoop(benchmark::State& state, bool asleep) {
    const int threads = int(state.range(0));
    const Plan plan{threads, Split::even(1 << 20, threads * 8)};
    for (auto _ : state) {
        if (asleep) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto start = std::chrono::steady_clock::now();
        frame::parallel::forEachChunk(plan, [](std::int64_t chunk, int) { benchmark::DoNotOptimize(chunk); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_EmptyLoopAwake(benchmark::State& state) { emptyLoop(state, false); }
void BM_EmptyLoopAsleep(benchmark::State& state) { emptyLoop(state, true); }

BENCHMARK(BM_EmptyLoopAwake)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyLoopAsleep)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
