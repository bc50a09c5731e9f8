/*
 * Times driftgrad's location variance terms, through the plain and the checked entry point, on one
 * synthetic data set that both benchmarks share. The data set is built from a fixed seed on first
 * use and only read afterwards. Each benchmark allocates its own outputs, binds them to the shared
 * inputs and sets the thread count before its loop, so that an iteration holds little but the
 * routine's call.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "driftgrad/driftgrad_location_variance_terms.h"

namespace {

// 2e4 segments of 10 to 30 rows in every mode over 400 x 250 pair tables.
struct TermsData {
    std::int32_t m0 = 20000, r = 400, cols = 250, n = 0;
    std::vector<double> observations, coefficients, secondShares, values, weights;
    std::vector<std::int32_t> segments;
    double sigma2 = 0.7, mu = 0.2;
    std::int32_t rValue = 400;

    TermsData() {
        std::mt19937 random(5);
        std::vector<std::int32_t> first, count;
        // Segments lie back to back and rows count from 1: a first segment of 12 rows gives n = 12
        // and starts the next one at row 13.
        for (std::int32_t j = 0, row = 1; j < m0; ++j) {
            const std::int32_t length = 10 + random() % 21;
            first.push_back(row);
            count.push_back(length);
            row += length;
            n = row - 1;
        }
        // Column-major, n rows by 5 columns: column c starts at c * n. The second column is not
        // filled below and stays zero.
        observations.assign(std::size_t(n) * 5, 0.0);
        for (std::int32_t i = 0; i < n; ++i) {
            observations[i] = 1 + random() % r;
            observations[2 * std::size_t(n) + i] = 1 + random() % cols;
            observations[3 * std::size_t(n) + i] = 0.05;
            observations[4 * std::size_t(n) + i] = 1.0;
        }
        segments.assign(std::size_t(m0) * 5, 0);
        coefficients.assign(std::size_t(m0) * 4, 1.0);
        for (std::int32_t j = 0; j < m0; ++j) {
            segments[j] = first[j];
            segments[m0 + j] = count[j];
            // A row inside the segment itself: first 13 and count 10 give 13 to 22.
            segments[2 * m0 + j] = first[j] + random() % count[j];
            segments[3 * m0 + j] = random() % 2;
            segments[4 * m0 + j] = random() % 2;
        }
        auto table = [&](double low, double high) {
            std::vector<double> t(std::size_t(r) * cols);
            for (double& v : t) v = std::uniform_real_distribution<double>(low, high)(random);
            return t;
        };
        secondShares = table(0.01, 0.5);
        values = table(-2.0, 2.0);
        weights = table(0.1, 1.0);
    }

    // The tables point into this object's vectors and copy nothing, so the object and both output
    // buffers must outlive the returned arguments. terms needs room for 2 * m0 values, logTerms
    // for m0.
    driftgrad::Arguments arguments(double* terms, double* logTerms) const {
        const std::int64_t pairElements = std::int64_t(r) * cols;
        return {{observations.data(), n, 5, std::int64_t(n) * 5},
                {segments.data(), m0, 5, std::int64_t(m0) * 5},
                {coefficients.data(), m0, 4, std::int64_t(m0) * 4},
                m0,
                rValue,
                {secondShares.data(), r, cols, pairElements},
                {values.data(), r, cols, pairElements},
                {weights.data(), r, cols, pairElements},
                sigma2,
                mu,
                terms,
                logTerms};
    }
};

const TermsData& termsData() {
    static const TermsData data;
    return data;
}

// Arguments: the thread count, MEXKERNELS_MATH (0: system, 1: correctlyRounded).
void BM_locationVarianceTerms(benchmark::State& state) {
    const TermsData& d = termsData();
    // The final 1 overwrites the value that an earlier run left in the process, so each run gets
    // the setting its own argument names.
    setenv("MEXKERNELS_MATH", state.range(1) ? "correctlyRounded" : "system", 1);
    std::vector<double> terms(2 * std::size_t(d.m0)), logTerms(d.m0);
    driftgrad::Arguments arguments = d.arguments(terms.data(), logTerms.data());
    arguments.threads = int(state.range(0));
    for (auto _ : state) {
        driftgrad::locationVarianceTerms(arguments);
        benchmark::DoNotOptimize(terms.data());
    }
}
// Eight runs, four thread counts by two math settings. Wall time is what counts here, since the
// calling thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_locationVarianceTerms)
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->ArgNames({"threads", "cr"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_locationVarianceTermsChecked(benchmark::State& state) {
    const TermsData& d = termsData();
    std::vector<double> terms(2 * std::size_t(d.m0)), logTerms(d.m0);
    driftgrad::Arguments arguments = d.arguments(terms.data(), logTerms.data());
    arguments.threads = int(state.range(0));
    for (auto _ : state) {
        auto fault = driftgrad::locationVarianceTermsChecked(arguments);
        benchmark::DoNotOptimize(fault);
        benchmark::DoNotOptimize(terms.data());
    }
}
BENCHMARK(BM_locationVarianceTermsChecked)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
