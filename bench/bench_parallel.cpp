// What a parallel loop costs beyond its work: handing out empty chunks on N
// threads whose pooled threads are awake (loops back to back) or asleep
// (loops 5 ms apart), and a loop of 2 ms of work on one thread, against its
// ideal 2 ms / N, 0.3 ms after the last loop (as between two host calls in
// a loop: the threads still spin) and 5 ms after it (they sleep). The
// thresholds of frame::parallel::plan and the idle spin rest on these figures.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "parallel/parallel.h"

namespace {

using frame::parallel::Plan;
using frame::parallel::Split;

void emptyLoop(benchmark::State& state, bool asleep) {
    const int threads = int(state.range(0));
    const Plan plan{threads, Split::even(1 << 20, threads * 8)};
    for (auto _ : state) {
        if (asleep) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto start = std::chrono::steady_clock::now();
        frame::parallel::forEachChunk(plan, [](std::int64_t chunk, int) { benchmark::DoNotOptimize(chunk); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// 2 ms of work on one thread, in 64 chunks; arguments: threads, then the
// microseconds since the last loop.
void BM_WorkLoop(benchmark::State& state) {
    const int threads = int(state.range(0));
    const Plan plan{threads, Split::even(64, 64)};
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(state.range(1)));
        const auto start = std::chrono::steady_clock::now();
        frame::parallel::forEachChunk(plan, [](std::int64_t, int) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(2000 / 64);
            while (std::chrono::steady_clock::now() < until) {
            }
        });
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
BENCHMARK(BM_WorkLoop)
    ->ArgsProduct({{1, 2, 4, 8, 15}, {300, 5000}})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
