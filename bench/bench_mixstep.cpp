#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "frame/exact_sum.h"
#include "mixstep/mixstep_update_memberships.h"
#include "parallel/parallel.h"

namespace {

// 1e6 tokens sorted by group, K = 8, V groups (the demo's 8, 2000, or one
// group of almost every token when V = 0), pair tables V x 500, profile
// tables 5e4 x 4.
struct MixData {
    std::int32_t n = 1000000, k = 8, v, r, pc = 500, p = 50000;
    std::vector<double> old, logWeights, logNormalisers, memberships, groupTotals;
    std::vector<double> tables[6];
    std::vector<std::int32_t> tokenKeys, profileKeys;

    // r copies v, which works because v is declared first and members are initialised in
    // declaration order.
    explicit MixData(std::int32_t groups_) : v(groups_ == 0 ? 64 : groups_), r(v) {
        std::mt19937 random(9);
        std::uniform_real_distribution<double> unit(0.01, 1.0);
        std::vector<std::int32_t> groups(n);
        // For setting 0, about 99 tokens in 100 go straight to group 1 and the rest are spread
        // over groups 1 to 64. Other settings skip that first draw and spread evenly.
        for (auto& g : groups) g = groups_ == 0 && random() % 100 != 0 ? 1 : 1 + random() % v;
        // Sorting comes before the keys are copied, so each group's tokens form one contiguous
        // run.
        std::sort(groups.begin(), groups.end());
        tokenKeys.resize(2 * std::size_t(n));
        profileKeys.assign(3 * std::size_t(n), 0);
        for (std::int32_t i = 0; i < n; ++i) {
            tokenKeys[i] = groups[i];
            tokenKeys[n + i] = 1 + random() % pc;
            // Only the third column gets keys; the first two stay zero.
            profileKeys[2 * std::size_t(n) + i] = 1 + random() % p;
        }
        old.resize(std::size_t(n) * k);
        for (double& x : old) x = unit(random);
        logWeights.resize(std::size_t(v) * (k - 2));
        for (double& x : logWeights) x = std::log(unit(random));
        logNormalisers.assign(v, 0.0);
        for (int c = 0; c < 6; ++c) {
            // Even-numbered tables hold p * 4 = 200000 values; odd ones hold r * pc, which is
            // 1000000 for 2000 groups.
            tables[c].resize(c % 2 == 0 ? std::size_t(p) * 4 : std::size_t(r) * pc);
            for (double& x : tables[c]) x = unit(random);
        }
        memberships.resize(old.size());
        groupTotals.resize(std::size_t(v) * (k - 2));
    }
};

MixData& dataOf(std::int32_t groups) {
    static std::map<std::int32_t, std::unique_ptr<MixData>> cache;
    // The lookup inserts a null pointer for a new setting, which is then filled; entries stay in
    // memory until the program ends.
    auto& data = cache[groups];
    if (!data) data = std::make_unique<MixData>(groups);
    return *data;
}

// The routine's arguments over D, the terms into T3, T4 and T5.
mixstep::Arguments argumentsOf(MixData& d, double* t3, double* t4, double* t5) {
    return {d.n,
            d.k,
            d.v,
            d.k - 2,
            d.r,
            d.p,
            d.old.data(),
            d.tokenKeys.data(),
            d.profileKeys.data(),
            d.logWeights.data(),
            d.logNormalisers.data(),
            {d.tables[0].data(), d.tables[1].data(), d.tables[2].data(), d.tables[3].data(), d.tables[4].data(),
             d.tables[5].data()},
            d.memberships.data(),
            d.groupTotals.data(),
            t3,
            t4,
            t5};
}

// Arguments: the thread count, the groups (0: one group of almost all
// tokens), MEXKERNELS_MATH (0: system, 1: correctlyRounded).
void BM_updateMemberships(benchmark::State& state) {
    MixData& d = dataOf(std::int32_t(state.range(1)));
    setenv("MEXKERNELS_MATH", state.range(2) ? "correctlyRounded" : "system", 1);
    double t3, t4, t5;
    mixstep::Arguments arguments = argumentsOf(d, &t3, &t4, &t5);
    arguments.threads = int(state.range(0));
    for (auto _ : state) {
        mixstep::updateMemberships(arguments);
        benchmark::DoNotOptimize(t5);
    }
    state.SetItemsProcessed(state.iterations() * d.n);
}
BENCHMARK(BM_updateMemberships)
    ->ArgsProduct({{1, 2, 4, 8, 15}, {1, 8, 2000, 0}, {0, 1}})
    ->ArgNames({"threads", "groups", "cr"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What the optional outputs cost, K = 8: memberships, totals and terms alone
// (mixstep's outputs 1..5), with the objective's state (output 6), with the
// group sums (outputs 7..9), with both (1..9). Arguments: the thread count
// (0: every CPU this process may run on), the groups, state and sums (0 or 1). Run with
// --benchmark_filter=BM_outputsAskedFor
// --benchmark_enable_random_interleaving=true for the rounds interleaved;
// each gives the median, min and max of its rounds.
void BM_outputsAskedFor(benchmark::State& state) {
    MixData& d = dataOf(std::int32_t(state.range(1)));
    const bool withState = state.range(2) != 0, withSums = state.range(3) != 0;
    const std::size_t v = std::size_t(d.v), c = std::size_t(d.k - 2);
    std::vector<double> objectiveState(frame::ExactSum::stateSize), logLikelihood(v), gradient(v * c),
        curvature(v * c * (c + 1) / 2);
    setenv("MEXKERNELS_MATH", "system", 1);
    double t3, t4, t5;
    mixstep::Arguments arguments = argumentsOf(d, &t3, &t4, &t5);
    if (withState) arguments.objectiveState = objectiveState.data();
    if (withSums) {
        arguments.groupLogLikelihood = logLikelihood.data();
        arguments.groupGradient = gradient.data();
        arguments.groupCurvature = curvature.data();
    }
    arguments.threads = state.range(0) ? int(state.range(0)) : frame::parallel::configuredThreads();
    for (auto _ : state) {
        mixstep::updateMemberships(arguments);
        benchmark::DoNotOptimize(t5);
    }
    state.SetItemsProcessed(state.iterations() * d.n);
}
double fewest(const std::vector<double>& rounds) { return *std::min_element(rounds.begin(), rounds.end()); }
double most(const std::vector<double>& rounds) { return *std::max_element(rounds.begin(), rounds.end()); }
BENCHMARK(BM_outputsAskedFor)
    ->ArgsProduct({{1, 0}, {8, 2000}, {0, 1}, {0, 1}})
    ->ArgNames({"threads", "groups", "state", "sums"})
    ->Repetitions(7)
    ->ComputeStatistics("min", fewest)
    ->ComputeStatistics("max", most)
    ->ReportAggregatesOnly()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
