// exp and log per call: the C library's against frame/cr_math's, over
// arrays of arguments (throughput: the calls are independent).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "frame/cr_math.h"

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

template <double (*f)(double)>
void BM_function(benchmark::State& state) {
    const std::vector<double>& xs = arguments(Range(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (double x : xs) sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(xs.size()));
}

double systemExp(double x) { return std::exp(x); }
double systemLog(double x) { return std::log(x); }

BENCHMARK(BM_function<systemExp>)->Name("exp/system")->Arg(expMixstep)->Arg(expWide);
BENCHMARK(BM_function<frame::crmath::exp>)->Name("exp/correctlyRounded")->Arg(expMixstep)->Arg(expWide);
BENCHMARK(BM_function<systemLog>)->Name("log/system")->Arg(logUnit)->Arg(logWide);
BENCHMARK(BM_function<frame::crmath::log>)->Name("log/correctlyRounded")->Arg(logUnit)->Arg(logWide);

}  // namespace
