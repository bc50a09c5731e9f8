// The limits a rowshare call must keep, checked before any output exists.
#pragma once

#include <cstdint>

#include "frame/fault.h"

namespace rowshare {

// weightElements: all elements of the weight table, whose rows are r.
frame::Fault checkRowshareCall(const double* observations, std::int32_t n, std::int32_t c,
                               const std::int32_t* segments, std::int32_t segmentRows,
                               std::int32_t segmentCols, std::int32_t s, std::int32_t r,
                               std::int64_t weightElements);

}  // namespace rowshare
