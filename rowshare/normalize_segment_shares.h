// Shares of looked-up weights over segments of observation rows.
#pragma once

#include <cstdint>

namespace rowshare {

// observations: n x c (c >= 5); segments: s x 4 or more, int32 (firstRow,
// rowCount, unused, eligibleOnly); weights: pair-indexed with r rows;
// shares: n x c, zero on entry. Writes columns 1 to 5 of the rows of segments.
// The caller keeps every segment inside the table and every looked-up key
// inside the weights (see checkRowshareCall).
void normalizeSegmentShares(const double* observations, std::int32_t n, std::int32_t c,
                            const std::int32_t* segments, std::int32_t s, const double* weights,
                            std::int32_t r, double* shares);

}  // namespace rowshare
