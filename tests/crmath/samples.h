// Arguments for the tests of crmath/cr_math: random ones spread over the
// whole range, and the hard cases that search.cpp found.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace samples {

inline double fromBits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// A third each: uniform over the finite range, uniform in [-1, 1], and any
// bit pattern of magnitude below 2^10 (all scales down to subnormals).
inline std::vector<double> expArguments(std::mt19937_64& random, std::size_t n) {
    std::uniform_real_distribution<double> range(-746.0, 710.0), unit(-1.0, 1.0);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t u = random();
        switch (i % 3) {
        case 0: out[i] = range(random); break;
        case 1: out[i] = unit(random); break;
        default: out[i] = fromBits(u % 0x4090000000000000u | (u >> 63 << 63)); break;
        }
    }
    return out;
}

// Half any positive bit pattern (all binades, subnormals too), half uniform
// in [0.5, 2], where results are small.
inline std::vector<double> logArguments(std::mt19937_64& random, std::size_t n) {
    std::uniform_real_distribution<double> near1(0.5, 2.0);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = i % 2 ? near1(random) : fromBits(random() % 0x7ff0000000000000u);
    return out;
}

// From `cr_math_sweep search 20000` (sweep.cpp): each within 2^-40 ulp of a midpoint.
inline const std::vector<double> hardExp = {
    // Published by V. Lefevre and J.-M. Muller, "Worst cases for correct rounding of the
    // elementary functions in double precision" (ARITH 15, 2001): 7.5417527749959590085206221e-10.
    0x1.9e9cbbfd6080bp-31,   // 2^-58.6 ulp
    -0x1p-54,                // 2^-56 ulp
    0x1.7ffffffffffffp-52,   // 2^-55 ulp
    0x1.bfffffffffffdp-51,   // 2^-55 ulp
    0x1.dfffffffffff9p-50,   // 2^-55 ulp
    0x1.efffffffffff1p-49,   // 2^-55 ulp
    0x1.f7fffffffffe1p-48,   // 2^-55 ulp
    0x1.fbfffffffffc1p-47,   // 2^-55 ulp
    0x1.fdfffffffff81p-46,   // 2^-55 ulp
    0x1.fefffffffff01p-45,   // 2^-55 ulp
    0x1.ffbfffffffc01p-43,   // 2^-55 ulp
    0x1.ffdfffffff801p-42,   // 2^-55 ulp
    0x1.fff7fffffe001p-40,   // 2^-55 ulp
    0x1p-53,                 // 2^-55 ulp
    -0x1.2c0000000000bp-48,  // 2^-53 ulp
    -0x1.4000000000001p-52,  // 2^-53 ulp
    -0x1.6000000000002p-51,  // 2^-53 ulp
    -0x1.6a0000000002p-47,   // 2^-53 ulp
    -0x1.8000000000001p-53,  // 2^-53 ulp
    -0x1.a80000000000bp-49,  // 2^-53 ulp
    -0x1.1700000000026p-46,  // 2^-52 ulp
    -0x1.2000000000001p-51,  // 2^-52 ulp
    0x1.675fffffffc0fp-42,   // 2^-48 ulp
    -0x1.4528000000674p-41,  // 2^-46 ulp
    -0x1.1b20000000139p-43,  // 2^-45 ulp
    0x1.7cbfffffffdcap-43,   // 2^-45 ulp
    -0x1.dee000000038p-43,   // 2^-44 ulp
    -0x1.2e20000000165p-43,  // 2^-43 ulp
    0x1.6e2fffffff7d1p-41,   // 2^-43 ulp
    -0x1.a9b8000000b1p-41,   // 2^-42 ulp
    0x1.d3e7fffffe546p-40,   // 2^-42 ulp
    -0x1.fe48000000fe5p-41,  // 2^-41 ulp
    -0x1.594e000001d1cp-39,  // 2^-40 ulp
};
inline const std::vector<double> hardLog = {
    0x1.ffffffffffffep-1,  // 2^-54 ulp
    0x1.0000000000006p+0,  // 2^-48 ulp
    0x1.ffffffffffff4p-1,  // 2^-48 ulp
    0x1.0000000000014p+0,  // 2^-45 ulp
    0x1.fffffffffffd8p-1,  // 2^-45 ulp
    0x1.000000000001cp+0,  // 2^-43 ulp
    0x1.fffffffffffc8p-1,  // 2^-43 ulp
    0x1.0000000000048p+0,  // 2^-41 ulp
    0x1.fffffffffff7p-1,   // 2^-41 ulp
    0x1.0000000000058p+0,  // 2^-40 ulp
    0x1.fffffffffff5p-1,   // 2^-40 ulp
};

}  // namespace samples
