// The shape limits a rowshare call must keep, checked before any output
// exists; segments and keys are checked as the shares are computed.
#pragma once

#include <cstdint>

#include "frame/fault.h"

namespace rowshare {

frame::Fault checkRowshareShapes(std::int32_t c, std::int32_t segmentRows, std::int32_t segmentCols,
                                 std::int32_t s);

}  // namespace rowshare
