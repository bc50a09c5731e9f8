#include "frame/exact_fp.h"

#include "driftgrad/location_variance_terms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/limits.h"
#include "frame/tables.h"

namespace driftgrad {

namespace {

using frame::elementOffset;
using frame::Fault;

// What the row visits of one call share. twoMu and sigmaScale are the same
// bits on every row, so they are formed once.
struct Visit {
    const double* observations;
    std::int32_t m1;
    std::int32_t firstRow;
    std::int32_t rowCount;
    std::int32_t targetRow;
    std::int32_t r;
    const double* values;
    const double* weights;
    double yt;
    double wt;
    double sigma2;
    double twoMu;       // mu * 2.0
    double sigmaScale;  // 1.0 / ((sigma2 * 2.0) * sigma2)
    const PairTableSizes* sizes;  // checked visits only
    std::int64_t bound;           // the smaller of values and weights
};

struct Sums {
    double w = 0.0;
    double mu = 0.0;
    double sigma = 0.0;
};

// The pair index of observation row `row`; checked, it first proves the keys
// address inside values and weights, and inside secondShares for the target.
template <bool checked>
Fault pairIndexOf(const double* observations, std::int32_t m1, std::int32_t row, std::int32_t r,
                  const PairTableSizes* sizes, std::int64_t bound, bool isTarget, std::int32_t& index) {
    const double storedRow = observations[elementOffset(row, 1, m1)];
    const double storedCol = observations[elementOffset(row, 3, m1)];
    if constexpr (checked) {
        if (!frame::soundPairKeys(storedRow, storedCol, r, bound) ||
            (isTarget && !frame::soundPairKeys(storedRow, storedCol, r, sizes->secondShares))) {
            if (Fault f = frame::pairKeyFault(storedRow, storedCol, r, sizes->values, 7, 2, row)) return f;
            if (Fault f = frame::pairKeyFault(storedRow, storedCol, r, sizes->weights, 10, 2, row)) return f;
            return frame::pairKeyFault(storedRow, storedCol, r, sizes->secondShares, 6, 2, row);
        }
    }
    index = frame::pairIndex(frame::keyFromDouble(storedRow), frame::keyFromDouble(storedCol), r);
    return {};
}

void subtractLogTerm(double q, double s, double* logTerm) {
    logTerm[0] = logTerm[0] - std::log(s) * q;
}

// One block's visit: the rows in order, all or the eligible ones. It reaches
// the target when the target is among them: only then is the block's share set.
template <bool checked>
Fault visit(const Visit& v, bool eligibleOnly, Sums& sums, bool& reachedTarget) {
    for (std::int32_t k = 0; k < v.rowCount; ++k) {
        const std::int32_t row = v.firstRow + k;
        if (eligibleOnly && !frame::isEligible(v.observations[elementOffset(row, 5, v.m1)])) continue;
        std::int32_t p = 0;
        if (Fault f = pairIndexOf<checked>(v.observations, v.m1, row, v.r, v.sizes, v.bound, false, p)) return f;
        const double yr = v.values[p];
        const double wr = v.weights[p];
        sums.mu = ((v.yt - yr) * wr) / v.sigma2 + sums.mu;
        sums.w = wr + sums.w;
        sums.sigma = ((((v.yt * v.yt) - (yr * yr)) + yr * v.twoMu) - v.yt * v.twoMu) * (v.sigmaScale * wr) +
                     sums.sigma;
        reachedTarget = reachedTarget || row == v.targetRow;
    }
    return {};
}

// One block's finish with coefficient q and share s.
void finish(const Visit& v, const Sums& sums, double q, double s, double* terms, double* logTerm) {
    const double d = sums.w * sums.w;
    const double scaledMu = (sums.mu * v.wt) / d;
    const double scaledSigma = (v.wt * sums.sigma) / d;
    const double qs = q / s;
    terms[0] = terms[0] - qs * scaledMu;
    terms[1] = terms[1] - (qs * scaledSigma) * v.sigma2;
    subtractLogTerm(q, s, logTerm);
}

double shareIfReached(bool reachedTarget, double share) {
    return reachedTarget ? share : std::numeric_limits<double>::quiet_NaN();
}

// The second block visits every row, and so does the first in all-rows mode:
// that visit runs once, first, and checks every key the call reads. The sums
// are the same bits either way, and the outputs still take the first block's
// finish before the second's.
template <bool checked>
Fault segmentTerms(const double* observations, std::int32_t m1, const SegmentRecord& segment, double q1,
                   double q2, std::int32_t r, const double* secondShares, const double* values,
                   const double* weights, const PairTableSizes* sizes, double sigma2, double mu, double* terms,
                   double* logTerm) {
    const std::int64_t bound = checked ? std::min(sizes->values, sizes->weights) : 0;
    std::int32_t t = 0;
    if (Fault f = pairIndexOf<checked>(observations, m1, segment.targetRow, r, sizes, bound, true, t)) return f;
    const Visit v{observations, m1, segment.firstRow, segment.rowCount, segment.targetRow, r, values,
                  weights, values[t], weights[t], sigma2, mu * 2.0, 1.0 / ((sigma2 * 2.0) * sigma2),
                  sizes, bound};
    const double firstShare = observations[elementOffset(segment.targetRow, 4, m1)];

    Sums allRows;
    bool allReachTarget = false;
    if (Fault f = visit<checked>(v, false, allRows, allReachTarget)) return f;

    if (segment.eligibleOnly != 0) {
        Sums eligibleRows;
        bool eligibleReachTarget = false;
        visit<false>(v, true, eligibleRows, eligibleReachTarget);
        finish(v, eligibleRows, q1, shareIfReached(eligibleReachTarget, firstShare), terms, logTerm);
    } else if (segment.shareFixed != 0) {
        subtractLogTerm(q1, firstShare, logTerm);
    } else {
        finish(v, allRows, q1, shareIfReached(allReachTarget, firstShare), terms, logTerm);
    }
    finish(v, allRows, q2, shareIfReached(allReachTarget, secondShares[t]), terms, logTerm);
    return {};
}

}  // namespace

void locationVarianceTerms(const double* observations, std::int32_t m1, const SegmentRecord& segment,
                           double q1, double q2, std::int32_t r, const double* secondShares,
                           const double* values, const double* weights, double sigma2, double mu,
                           double* terms, double* logTerm) {
    segmentTerms<false>(observations, m1, segment, q1, q2, r, secondShares, values, weights, nullptr, sigma2,
                        mu, terms, logTerm);
}

Fault locationVarianceTermsChecked(const double* observations, std::int32_t m1, const SegmentRecord& segment,
                                   double q1, double q2, std::int32_t r, const double* secondShares,
                                   const double* values, const double* weights, double sigma2, double mu,
                                   double* terms, double* logTerm, const PairTableSizes& sizes) {
    return segmentTerms<true>(observations, m1, segment, q1, q2, r, secondShares, values, weights, &sizes,
                              sigma2, mu, terms, logTerm);
}

}  // namespace driftgrad
