// What a parallel loop costs beyond its work: handing out empty chunks on N
// threads whose pooled threads are awake (loops back to back) or asleep
// (loops 5 ms apart), and a loop of 2 ms of work on one thread, against its
// ideal 2 ms / N, 0.3 ms after the last loop (as between two host calls in
// a loop: the threads still spin) and 5 ms after it (they sleep). The
// thresholds of frame::parallel::plan and the idle spin rest on these figures.
// Then what the figures in frame/parallel.cpp's tuning are: one spin pause,
// a default call's reading of the load, and fresh pages on first touch.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <chrono>
#include <thread>

#include "parallel/parallel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// One pause of a thread's spin, ns.
void BM_Pause(benchmark::State& state) {
    for (auto _ : state) {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
}

// threadsToUse() when it reads the load anew (more than a millisecond after the last read).
void BM_ThreadsToUse(benchmark::State& state) {
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(1100));
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(frame::parallel::threadsToUse(1e9));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// 64 MB of fresh memory touched once per 4 KiB page (touchPages) or
// zeroed (fillZeros, argument 2 = 1) on one thread; argument 0: asked to be
// huge pages, argument 1: milliseconds after the last such block was freed
// (a virtual machine may have handed it back to its host meanwhile).
void BM_FreshPages(benchmark::State& state) {
    constexpr std::size_t bytes = std::size_t{64} << 20;
    const auto count = std::int64_t(bytes / sizeof(double));
    double seconds = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            state.SkipWithError("no memory");
            return;
        }
        if (state.range(0)) madvise(block, bytes, MADV_HUGEPAGE);
        auto* data = static_cast<double*>(block);
        const auto start = std::chrono::steady_clock::now();
        if (state.range(2)) {
            frame::parallel::fillZeros(data, count, 1, nullptr);
        } else {
            frame::parallel::touchPages(data, count, 1, nullptr);
        }
        const double time = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(time);
        seconds += time;
        munmap(block, bytes);
    }
    const double blocks = double(state.iterations());
    state.counters["ns/4KiB"] = 1e9 * seconds / (blocks * double(bytes / 4096));
    state.counters["ns/element"] = 1e9 * seconds / (blocks * double(count));
}

BENCHMARK(BM_Pause);
BENCHMARK(BM_ThreadsToUse)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreshPages)
    ->ArgsProduct({{0, 1}, {0}, {0, 1}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshPages)->Args({1, 3000, 0})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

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
