// A hash of the bits of 2e7 logs of (0, 1] and 2e7 exps of [-30, 5], the
// kernels' arguments, with MEXKERNELS_MATH's functions: scripts/math_identity.sh
// runs it built for several targets and on several glibc code paths.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

#include "frame/math_setting.h"

namespace {

template <class Math>
std::uint64_t hashOfResults() {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> unit(0, 1), exponent(-30, 5);
    std::uint64_t hash = 1469598103934665603u;  // FNV-1a
    for (int i = 0; i < 20000000; ++i) {
        for (double y : {Math::log(1 - unit(random)), Math::exp(exponent(random))}) {
            std::uint64_t bits;
            std::memcpy(&bits, &y, sizeof bits);
            hash = (hash ^ bits) * 1099511628211u;
        }
    }
    return hash;
}

}  // namespace

int main() {
    const bool ours = frame::math::correctlyRoundedConfigured();
    const std::uint64_t hash =
        ours ? hashOfResults<frame::math::CorrectlyRounded>() : hashOfResults<frame::math::System>();
    std::printf("%-16s %016llx\n", ours ? "correctlyRounded" : "system", static_cast<unsigned long long>(hash));
}
