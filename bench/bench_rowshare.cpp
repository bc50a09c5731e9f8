/*
 * Times rowshare's normalisation of segment shares, through the plain and the checked entry point,
 * over the same synthetic rows. The inputs are built once from a fixed seed and then shared
 * read-only, while each benchmark writes to a zeroed output of its own that is allocated before
 * the timed loop.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rowshare/rowshare_normalize_segment_shares.h"

namespace {

// 2e6 rows in segments of 5 to 20 rows, half of them eligible-only, 400 x 250 weights.
struct ShareData {
    std::int32_t n = 2000000, c = 5, r = 400, cols = 250, s = 0;
    std::vector<double> observations, weights, shares;
    std::vector<std::int32_t> segments;

    // Views into this object's vectors, with nothing copied; out must hold n * c values, as many
    // as observations. The segment count s is right only once the constructor has run.
    rowshare::Arguments arguments(double* out) const {
        return {{observations.data(), n, c, std::int64_t{n} * c},
                {segments.data(), s, 4, std::int64_t{s} * 4},
                {weights.data(), r, cols, std::int64_t{r} * cols},
                out};
    }

    ShareData() {
        std::mt19937 random(3);
        // Column-major and zero-filled by resize; the fourth column is not written below and stays
        // zero.
        observations.resize(std::size_t(n) * c);
        for (std::int32_t i = 0; i < n; ++i) {
            observations[i] = 1 + random() % r;
            observations[n + i] = i;
            observations[2 * std::size_t(n) + i] = 1 + random() % cols;
            observations[4 * std::size_t(n) + i] = random() % 2 ? 1.0 : 0.0;
        }
        std::vector<std::int32_t> first, count, mode;
        for (std::int32_t row = 1; row <= n;) {
            // Cut to the rows that are left, so that the segments cover rows 1 to n exactly: from
            // row n - 2 at most 3 rows remain, and the last segment may be shorter than 5.
            const std::int32_t length = std::min<std::int32_t>(5 + random() % 16, n - row + 1);
            first.push_back(row);
            count.push_back(length);
            mode.push_back(random() % 2);
            row += length;
        }
        s = std::int32_t(first.size());
        // The third of the four columns keeps the zeros that resize gives it.
        segments.resize(std::size_t(s) * 4);
        for (std::int32_t k = 0; k < s; ++k) {
            segments[k] = first[k];
            segments[s + k] = count[k];
            segments[3 * std::size_t(s) + k] = mode[k];
        }
        weights.resize(std::size_t(r) * cols);
        for (double& w : weights) w = std::uniform_real_distribution<double>(0.1, 2.0)(random);
        shares.assign(observations.size(), 0.0);
    }
};

const ShareData& shareData() {
    static const ShareData data;
    return data;
}

void BM_normalizeSegmentShares(benchmark::State& state) {
    const ShareData& d = shareData();
    std::vector<double> shares(d.observations.size(), 0.0);
    for (auto _ : state) {
        rowshare::normalizeSegmentShares(d.arguments(shares.data()));
        benchmark::DoNotOptimize(shares.data());
    }
    // Counts the observations read and the shares written, 8 bytes a value: 2e6 * 5 * 8 * 2 = 160
    // MB an iteration. Segments and weights are left out.
    state.SetBytesProcessed(state.iterations() * std::int64_t(d.n) * d.c * 8 * 2);
}
BENCHMARK(BM_normalizeSegmentShares)->Unit(benchmark::kMillisecond);

void BM_normalizeSegmentSharesChecked(benchmark::State& state) {
    const ShareData& d = shareData();
    std::vector<double> shares(d.observations.size(), 0.0);
    for (auto _ : state) {
        auto fault = rowshare::normalizeSegmentSharesChecked(d.arguments(shares.data()));
        benchmark::DoNotOptimize(fault);
        benchmark::DoNotOptimize(shares.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(d.n) * d.c * 8 * 2);
}
BENCHMARK(BM_normalizeSegmentSharesChecked)->Unit(benchmark::kMillisecond);

}  // namespace
