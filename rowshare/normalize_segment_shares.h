// Shares of looked-up weights over segments of observation rows.
#pragma once

#include <cstdint>

#include "frame/fault.h"

namespace rowshare {

// observations: n x c (c >= 5); segments: s x 4 or more, int32 (firstRow,
// rowCount, unused, eligibleOnly); weights: pair-indexed with r rows;
// shares: n x c, zero on entry. Writes columns 1 to 5 of the rows of segments.
// The caller keeps every segment inside the table and every looked-up key
// inside the weights.
void normalizeSegmentShares(const double* observations, std::int32_t n, std::int32_t c,
                            const std::int32_t* segments, std::int32_t s, const double* weights,
                            std::int32_t r, double* shares);

// The same, for input nobody has vouched for: segments and looked-up keys are
// checked as they are reached (weightElements: all elements of the weights).
// On a fault, shares are partly written and must be discarded.
frame::Fault normalizeSegmentSharesChecked(const double* observations, std::int32_t n, std::int32_t c,
                                           const std::int32_t* segments, std::int32_t s,
                                           const double* weights, std::int32_t r,
                                           std::int64_t weightElements, double* shares);

}  // namespace rowshare
