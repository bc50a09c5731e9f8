// Host-free views of unpacked inputs, so that checks and routines can take
// them without the host's headers.
#pragma once

#include <cstdint>

namespace frame {

struct DoubleInput {
    const double* data;
    std::int32_t rows;
    std::int32_t cols;
    std::int64_t elements;
};

struct Int32Input {
    const std::int32_t* data;
    std::int32_t rows;
    std::int32_t cols;
    std::int64_t elements;
};

struct ShapeInput {
    std::int32_t rows;
    std::int32_t cols;
};

}  // namespace frame
