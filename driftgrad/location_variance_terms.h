// Location and variance terms of a Gaussian exponent over one segment.
#pragma once

#include <cstdint>

#include "frame/fault.h"

namespace driftgrad {

// A segment table row, as 32-bit signed fields.
struct SegmentRecord {
    std::int32_t firstRow;
    std::int32_t rowCount;
    std::int32_t targetRow;     // absolute observation row, not an offset
    std::int32_t shareFixed;    // first block: log term only
    std::int32_t eligibleOnly;  // first block: eligible rows only; wins over shareFixed
};

// observations: m1 rows, columns rowKey, -, colKey, share, eligible.
// secondShares, values, weights: pair-indexed with r rows.
// terms (mu term, sigma2 term) and logTerm are only subtracted from.
// The caller keeps the segment and every key inside the tables (see the
// checks); a block whose visit misses the target takes a NaN share.
void locationVarianceTerms(const double* observations, std::int32_t m1, const SegmentRecord& segment,
                           double q1, double q2, std::int32_t r, const double* secondShares,
                           const double* values, const double* weights, double sigma2, double mu,
                           double* terms, double* logTerm);

// Elements of the pair-indexed tables, for the checked form.
struct PairTableSizes {
    std::int64_t secondShares;  // input 6
    std::int64_t values;        // input 7
    std::int64_t weights;       // input 10
};

// The same, for keys nobody has vouched for: the target's and every visited
// row's keys are checked as the visits reach them, so that each row is read
// once. The segment must lie in the table and the target in the segment
// (eligible, in eligible-only mode). On a fault the terms are partly
// subtracted and must be discarded.
frame::Fault locationVarianceTermsChecked(const double* observations, std::int32_t m1,
                                          const SegmentRecord& segment, double q1, double q2, std::int32_t r,
                                          const double* secondShares, const double* values,
                                          const double* weights, double sigma2, double mu, double* terms,
                                          double* logTerm, const PairTableSizes& sizes);

}  // namespace driftgrad
