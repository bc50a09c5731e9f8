#include "frame/exact_fp.h"

#include "driftgrad/location_variance_terms.h"

#include <cmath>
#include <limits>

#include "frame/tables.h"

namespace driftgrad {

namespace {

using frame::elementOffset;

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
};

struct Sums {
    double w = 0.0;
    double mu = 0.0;
    double sigma = 0.0;
};

std::int32_t pairIndexOf(const double* observations, std::int32_t m1, std::int32_t row, std::int32_t r) {
    return frame::pairIndex(frame::keyFromDouble(observations[elementOffset(row, 1, m1)]),
                            frame::keyFromDouble(observations[elementOffset(row, 3, m1)]), r);
}

void subtractLogTerm(double q, double s, double* logTerm) {
    logTerm[0] = logTerm[0] - std::log(s) * q;
}

// One block: visit the rows in order, then finish with coefficient q. The
// share is taken when the visit reaches the target row.
void visitAndFinish(const Visit& v, bool eligibleOnly, double targetShare, double q, double* terms,
                    double* logTerm) {
    Sums sums;
    double s = std::numeric_limits<double>::quiet_NaN();
    for (std::int32_t k = 0; k < v.rowCount; ++k) {
        const std::int32_t row = v.firstRow + k;
        if (eligibleOnly && !frame::isEligible(v.observations[elementOffset(row, 5, v.m1)])) continue;
        const std::int32_t p = pairIndexOf(v.observations, v.m1, row, v.r);
        const double yr = v.values[p];
        const double wr = v.weights[p];
        sums.mu = ((v.yt - yr) * wr) / v.sigma2 + sums.mu;
        sums.w = wr + sums.w;
        sums.sigma = ((((v.yt * v.yt) - (yr * yr)) + yr * v.twoMu) - v.yt * v.twoMu) * (v.sigmaScale * wr) +
                     sums.sigma;
        if (row == v.targetRow) s = targetShare;
    }
    const double d = sums.w * sums.w;
    const double scaledMu = (sums.mu * v.wt) / d;
    const double scaledSigma = (v.wt * sums.sigma) / d;
    const double qs = q / s;
    terms[0] = terms[0] - qs * scaledMu;
    terms[1] = terms[1] - (qs * scaledSigma) * v.sigma2;
    subtractLogTerm(q, s, logTerm);
}

}  // namespace

void locationVarianceTerms(const double* observations, std::int32_t m1, const SegmentRecord& segment,
                           double q1, double q2, std::int32_t r, const double* secondShares,
                           const double* values, const double* weights, double sigma2, double mu,
                           double* terms, double* logTerm) {
    const std::int32_t t = pairIndexOf(observations, m1, segment.targetRow, r);
    const Visit v{observations, m1, segment.firstRow, segment.rowCount, segment.targetRow, r, values,
                  weights, values[t], weights[t], sigma2, mu * 2.0, 1.0 / ((sigma2 * 2.0) * sigma2)};
    const double firstShare = observations[elementOffset(segment.targetRow, 4, m1)];

    if (segment.eligibleOnly != 0) {
        visitAndFinish(v, true, firstShare, q1, terms, logTerm);
    } else if (segment.shareFixed != 0) {
        subtractLogTerm(q1, firstShare, logTerm);
    } else {
        visitAndFinish(v, false, firstShare, q1, terms, logTerm);
    }
    visitAndFinish(v, false, secondShares[t], q2, terms, logTerm);
}

}  // namespace driftgrad
