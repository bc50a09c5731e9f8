// exp and log per call: the C library's against crmath/cr_math's, over
// arrays of arguments (throughput: the calls are independent). Each
// iteration times both in turn on the same arguments, so that a busy
// machine slows both alike; run with --benchmark_repetitions=N for the
// median, min and max of each and of their ratio. log's block forms
// (frame::crmath::logBlock, and its SSE2 lanes alone) are timed in the same
// iterations, per value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "crmath/cr_math.h"
#include "crmath/cr_math_steps.h"

namespace {

enum Range { expMixstep, expWide, logUnit, logWide };

// expMixstep: [-20, 1] (mixstep's a); expWide: [-700, 700];
// logUnit: (0, 1] (memberships, shares); logWide: 2^[-1000, 1000].
const std::vector<double>& arguments(Range range) {
    static std::vector<double> cache[4];
    std::vector<double>& xs = cache[range];
    if (xs.empty()) {
        std::mt19937_64 random(range);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        xs.resize(4096);
        for (double& x : xs) {
            switch (range) {
            case expMixstep: x = -20 + 21 * u(random); break;
            case expWide: x = -700 + 1400 * u(random); break;
            case logUnit: x = 1 - u(random); break;
            case logWide: x = std::ldexp(1 + u(random), int(random() % 2001) - 1000); break;
            }
        }
    }
    return xs;
}

// Seconds for one pass of f over xs.
template <double (*f)(double)>
double pass(const std::vector<double>& xs) {
    const auto start = std::chrono::steady_clock::now();
    double sum = 0;
    for (double x : xs) sum += f(x);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using Block = void (*)(const double*, double*, int);

// Seconds for one pass of a block form over xs, in blocks of mixstep's 64.
template <Block block>
double blockPass(const std::vector<double>& xs) {
    constexpr std::size_t blockSize = 64;
    static std::vector<double> out;
    out.resize(xs.size());
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < xs.size(); i += blockSize) {
        block(xs.data() + i, out.data() + i, int(std::min(blockSize, xs.size() - i)));
    }
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// With block forms (the one the kernels call, and the lanes that every
// x86-64 runs), their times per value and their ratios to the C library's
// scalar calls too, in the same iterations.
template <double (*system)(double), double (*ours)(double), Block block = nullptr, Block baseline = nullptr>
void BM_pair(benchmark::State& state) {
    const std::vector<double>& xs = arguments(Range(state.range(0)));
    double systemTime = 0, ourTime = 0, blockTime = 0, baselineTime = 0;
    for (auto _ : state) {
        systemTime += pass<system>(xs);
        ourTime += pass<ours>(xs);
        if constexpr (block != nullptr) blockTime += blockPass<block>(xs);
        if constexpr (baseline != nullptr) baselineTime += blockPass<baseline>(xs);
    }
    const double calls = double(state.iterations()) * double(xs.size());
    state.counters["system_ns"] = 1e9 * systemTime / calls;
    state.counters["correctlyRounded_ns"] = 1e9 * ourTime / calls;
    state.counters["ratio"] = ourTime / systemTime;
    if constexpr (block != nullptr) {
        state.counters["block_ns"] = 1e9 * blockTime / calls;
        state.counters["block_ratio"] = blockTime / systemTime;
    }
    if constexpr (baseline != nullptr) {
        state.counters["baseline_ns"] = 1e9 * baselineTime / calls;
        state.counters["baseline_ratio"] = baselineTime / systemTime;
    }
}

double systemExp(double x) { return std::exp(x); }
double systemLog(double x) { return std::log(x); }

double minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void withRanges(benchmark::internal::Benchmark* b, Range first, Range second) {
    b->Arg(first)->Arg(second)->ComputeStatistics("min", minimum)->ComputeStatistics("max", maximum);
}

BENCHMARK(BM_pair<systemExp, frame::crmath::exp>)->Name("exp")->Apply([](auto* b) {
    withRanges(b, expMixstep, expWide);
});
#if defined(__GNUC__)
constexpr Block logBaseline = frame::crmath::detail::logBlockBaseline;
#else
constexpr Block logBaseline = nullptr;
#endif
BENCHMARK(BM_pair<systemLog, frame::crmath::log, frame::crmath::logBlock, logBaseline>)
    ->Name("log")
    ->Apply([](auto* b) { withRanges(b, logUnit, logWide); });

}  // namespace
