// frame::crmath::logBlock and each of its ways against the scalar log, bit
// for bit: every lane of every vector, whatever its neighbours, block length
// and alignment, and in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "crmath/cr_math.h"
#include "crmath/cr_math_steps.h"
#include "samples.h"

namespace {

using Block = void (*)(const double*, double*, int);

struct Way {
    const char* name;
    Block block;
};

// logBlock, and each way that this CPU can run.
std::vector<Way> ways() {
    std::vector<Way> out{{"logBlock", frame::crmath::logBlock}};
#if defined(__GNUC__)
    out.push_back({"baseline", frame::crmath::detail::logBlockBaseline});
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) out.push_back({"avx2", frame::crmath::detail::logBlockAvx2});
#endif
#endif
    return out;
}

std::uint64_t bitsOf(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double fromBits(std::uint64_t u) { return samples::fromBits(u); }

// The arguments whose block result differs from the scalar one, at most a few reported.
int differences(const Way& way, const std::vector<double>& in, const std::vector<double>& out, std::size_t first,
                std::size_t count) {
    int wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double x = in[first + i], expected = frame::crmath::log(x);
        if (bitsOf(out[first + i]) != bitsOf(expected) && ++wrong <= 5) {
            ADD_FAILURE() << way.name << ": log(" << std::hexfloat << x << ") = " << out[first + i] << ", not "
                          << expected << " (element " << i << " of " << count << ")";
        }
    }
    return wrong;
}

// xs in one block, into a separate array and in place.
void expectScalarBits(const std::vector<double>& xs) {
    for (const Way& way : ways()) {
        std::vector<double> out(xs.size());
        way.block(xs.data(), out.data(), int(xs.size()));
        EXPECT_EQ(differences(way, xs, out, 0, xs.size()), 0) << way.name;
        std::vector<double> inPlace = xs;
        way.block(inPlace.data(), inPlace.data(), int(inPlace.size()));
        EXPECT_EQ(differences(way, xs, inPlace, 0, xs.size()), 0) << way.name << ", in place";
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double smallest = std::numeric_limits<double>::min();
constexpr double largest = std::numeric_limits<double>::max();

// Every value the first step leaves out, and its edges.
const std::vector<double> specials = {
    0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    fromBits(0x7ff0000000001234),  // signaling, payload kept
    fromBits(0xfff8000000000042), fromBits(0x7fffffffffffffff), tiny, 3 * tiny, smallest - tiny, smallest,
    std::nextafter(smallest, inf), largest, std::nextafter(largest, 0.0), -tiny, -smallest, -1.0, -largest, 1.0,
    std::nextafter(1.0, 0.0), std::nextafter(1.0, inf), 2.0, 0.5, std::sqrt(2.0),
    // Interval 512 (m in [1 + 2^-10, 1 + 2^-9)) and its neighbours, whose index the lanes pick apart.
    1 + 0x1p-10, std::nextafter(1 + 0x1p-10, 0.0), 1 + 0x1p-9, std::nextafter(1 + 0x1p-9, 0.0), 0.5 + 0x1p-11,
    std::nextafter(2.0, 0.0), std::nextafter(0.5, 0.0)};

// Each special value in every lane position, between arguments the first
// step decides and beside others it does not.
TEST(LogBlock, specialValuesInEveryLane) {
    std::vector<double> xs;
    for (double special : specials) {
        for (int position = 0; position < 8; ++position) {
            for (int i = 0; i < 8; ++i) xs.push_back(i == position ? special : 0.3 + 0.07 * i);
        }
    }
    for (double a : specials) {
        for (double b : specials) {
            xs.push_back(a);
            xs.push_back(b);
        }
    }
    expectScalarBits(xs);
}

// The hard cases of the scalar tests, where the first step's test fails,
// and arguments next to 1, where it often does.
TEST(LogBlock, hardCases) {
    std::vector<double> xs = samples::hardLog;
    for (int k = 1; k < 64; ++k) {
        for (double s : {1.0, -1.0}) {
            xs.push_back(1 + s * k * 0x1p-52);
            xs.push_back(1 + s * k * 0x1p-53);
        }
    }
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> near1(0.999, 1.001);
    for (int i = 0; i < 100000; ++i) xs.push_back(near1(random));
    expectScalarBits(xs);
}

// Random arguments over the whole range: the tests' sample, and any bit pattern at all.
TEST(LogBlock, randomArguments) {
    std::mt19937_64 random(12);
    std::vector<double> xs = samples::logArguments(random, 400000);
    for (int i = 0; i < 400000; ++i) xs.push_back(fromBits(random()));
    expectScalarBits(xs);
}

// Every block length up to 70 at every offset into the array (unaligned
// vectors, partial ones at the end), the elements around the block untouched.
TEST(LogBlock, lengthsAndOffsets) {
    std::mt19937_64 random(13);
    std::vector<double> xs = samples::logArguments(random, 80);
    for (std::size_t i = 0; i < xs.size(); i += 7) xs[i] = specials[i % specials.size()];
    constexpr double untouched = -1234.5;
    for (const Way& way : ways()) {
        for (std::size_t offset = 0; offset < 5; ++offset) {
            for (std::size_t count = 0; count <= 70; ++count) {
                std::vector<double> out(xs.size() + 2, untouched);
                way.block(xs.data() + offset, out.data() + 1 + offset, int(count));
                std::vector<double> shifted(out.begin() + 1, out.end() - 1);
                EXPECT_EQ(differences(way, xs, shifted, offset, count), 0)
                    << way.name << ", offset " << offset << ", count " << count;
                for (std::size_t i = 0; i < out.size(); ++i) {
                    if (i < 1 + offset || i >= 1 + offset + count) {
                        ASSERT_EQ(bitsOf(out[i]), bitsOf(untouched)) << way.name << ", element " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
