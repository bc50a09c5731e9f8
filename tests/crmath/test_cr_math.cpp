// crmath/cr_math against MPFR: special values, the boundaries of the range,
// hard-to-round arguments and a random sample over the whole range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "crmath/cr_math.h"
#include "crmath/cr_math_steps.h"
#include "crmath/cr_multiprecision.h"
#include "first_step_tables.h"
#include "oracle.h"
#include "samples.h"

namespace {

using oracle::Function;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double tiny = std::numeric_limits<double>::denorm_min();
constexpr double smallest = std::numeric_limits<double>::min();
constexpr double largest = std::numeric_limits<double>::max();

std::uint64_t bitsOf(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double ours(double x, Function f) { return f == Function::exp ? frame::crmath::exp(x) : frame::crmath::log(x); }

// Arguments whose result differs from MPFR's, at most a few reported.
std::vector<double> misrounded(const std::vector<double>& arguments, Function f) {
    std::vector<double> wrong;
    for (double x : arguments) {
        const double expected = oracle::rounded(x, f), actual = ours(x, f);
        if (bitsOf(actual) != bitsOf(expected) && !(std::isnan(actual) && std::isnan(expected))) {
            wrong.push_back(x);
            ADD_FAILURE_AT(__FILE__, __LINE__) << (f == Function::exp ? "exp(" : "log(") << std::hexfloat << x
                                               << ") = " << actual << ", not " << expected;
            if (wrong.size() == 5) break;
        }
    }
    return wrong;
}

// n doubles on each side of x, x itself included.
std::vector<double> around(std::initializer_list<double> points, int n) {
    std::vector<double> out;
    for (double x : points) {
        double below = x, above = x;
        out.push_back(x);
        for (int i = 0; i < n; ++i) {
            below = std::nextafter(below, -inf);
            above = std::nextafter(above, inf);
            out.push_back(below);
            out.push_back(above);
        }
    }
    return out;
}

TEST(CorrectRounding, expSpecialValues) {
    struct Case {
        double x, expected;
    } const cases[] = {{0.0, 1.0},   {-0.0, 1.0},   {inf, inf},     {-inf, 0.0},     {tiny, 1.0},
                       {-tiny, 1.0}, {1e-300, 1.0}, {largest, inf}, {-largest, 0.0}, {1.0, std::exp(1.0)}};
    for (const Case& c : cases) EXPECT_EQ(bitsOf(frame::crmath::exp(c.x)), bitsOf(c.expected)) << c.x;
    EXPECT_TRUE(std::isnan(frame::crmath::exp(nan)));
    EXPECT_TRUE(std::isnan(frame::crmath::exp(-nan)));
}

TEST(CorrectRounding, logSpecialValues) {
    struct Case {
        double x, expected;
    } const cases[] = {{1.0, 0.0}, {0.0, -inf}, {-0.0, -inf}, {inf, inf}};
    for (const Case& c : cases) EXPECT_EQ(bitsOf(frame::crmath::log(c.x)), bitsOf(c.expected)) << c.x;
    for (double x : {-tiny, -1.0, -inf, nan, -nan}) EXPECT_TRUE(std::isnan(frame::crmath::log(x))) << x;
}

// A signaling NaN comes back quiet, payload kept (x + x).
TEST(CorrectRounding, nanComesBackQuietWithItsPayload) {
    const std::uint64_t signaling = 0x7ff0000000001234, quiet = 0x7ff8000000001234;
    double x;
    std::memcpy(&x, &signaling, sizeof x);
    EXPECT_EQ(bitsOf(frame::crmath::exp(x)), quiet);
    EXPECT_EQ(bitsOf(frame::crmath::log(x)), quiet);
}

TEST(CorrectRounding, expBoundaries) {
    // Overflow, the start of subnormal results, the last nonzero result,
    // the fast path's edge, and 0 +- ulps.
    const std::vector<double> points =
        around({0x1.62e42fefa39efp+9, -0x1.6232bdd7abcd2p+9, -0x1.74385446d71c3p+9, -0x1.74910d52d3051p+9, -707.7,
                709.79, -745.14, 0x1p-54, -0x1p-54, 0x1p-53, -0x1p-53, 1.0, -1.0},
               2000);
    EXPECT_TRUE(misrounded(points, Function::exp).empty());
}

TEST(CorrectRounding, logBoundaries) {
    std::vector<double> points = around({1.0, 2.0, 0.5, std::sqrt(2.0), smallest, largest, 0x1p-1022 - tiny}, 2000);
    // The first step's intervals of m, in the binades above and below 1.
    for (int i = 0; i <= 1024; ++i) {
        for (double x : around({1 + i / 1024.0, 0.5 + i / 2048.0}, 20)) points.push_back(x);
    }
    for (double x : around({tiny, 3 * tiny, 0x1p-1050, 0x1p-1073}, 200)) points.push_back(x);
    for (int i = 1; i <= 2000; ++i) points.push_back(i * tiny);
    EXPECT_TRUE(misrounded(points, Function::log).empty());
}

// Results next to a midpoint, from the Taylor series near 0 (exp) and 1
// (log), and from a search with MPFR (sweep.cpp).
TEST(CorrectRounding, hardCases) {
    std::vector<double> exps, logs;
    for (int k = 1; k < 64; ++k) {
        for (double s : {1.0, -1.0}) {
            logs.push_back(1 + s * k * 0x1p-52);
            logs.push_back(1 + s * k * 0x1p-53);
            exps.push_back(s * k * 0x1p-59);
        }
    }
    for (double x : samples::hardExp) exps.push_back(x);
    for (double x : samples::hardLog) logs.push_back(x);
    for (double x : exps) EXPECT_TRUE(misrounded({x}, Function::exp).empty());
    for (double x : logs) EXPECT_TRUE(misrounded({x}, Function::log).empty());
    // They are hard: the searched ones lie within 2^-40 ulp of a midpoint.
    for (double x : samples::hardExp) EXPECT_LT(oracle::midpointCloseness(x, Function::exp), -40) << x;
    for (double x : samples::hardLog) EXPECT_LT(oracle::midpointCloseness(x, Function::log), -40) << x;
}

// The slow path alone, which the fast one reaches only near midpoints.
TEST(CorrectRounding, slowPathAlone) {
    std::mt19937_64 random(3);
    for (double x : samples::expArguments(random, 3000)) {
        if (std::fabs(x) >= 0x1p-54 && x < 709.79 && x > -745.14) {
            EXPECT_EQ(bitsOf(frame::crmath::detail::expExact(x)), bitsOf(oracle::rounded(x, Function::exp))) << x;
        }
    }
    for (double x : samples::logArguments(random, 3000)) {
        if (x != 1 && x > 0) {
            EXPECT_EQ(bitsOf(frame::crmath::detail::logExact(x)), bitsOf(oracle::rounded(x, Function::log))) << x;
        }
    }
}

// The typed-in constants of the first step are those the exact code gives.
TEST(CorrectRounding, firstStepTablesAreTheExactCodes) {
    double step[2], part[2];
    firstStep::ln2Step(step);
    firstStep::ln2Part(part);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(bitsOf(frame::crmath::tables::ln2Step[i]), bitsOf(step[i])) << i;
        EXPECT_EQ(bitsOf(frame::crmath::tables::ln2Part[i]), bitsOf(part[i])) << i;
    }
    for (int j = 0; j < 256; ++j) {
        const auto expected = firstStep::expPower(j);
        const auto& typed = frame::crmath::tables::expPowers[j];
        EXPECT_EQ(bitsOf(typed.hi), bitsOf(expected.hi)) << j;
        EXPECT_EQ(bitsOf(typed.lo), bitsOf(expected.lo)) << j;
    }
    for (int i = 0; i < 513; ++i) {
        const auto expected = firstStep::logReduction(i);
        const auto& typed = frame::crmath::tables::logReductions[i];
        EXPECT_EQ(bitsOf(typed.r), bitsOf(expected.r)) << i;
        EXPECT_EQ(bitsOf(typed.minusLogHi), bitsOf(expected.minusLogHi)) << i;
        EXPECT_EQ(bitsOf(typed.minusLogLo), bitsOf(expected.minusLogLo)) << i;
    }
}

// Each later step alone, on arguments it rarely sees behind the first: when
// its rounding test decides, the result is MPFR's.
TEST(CorrectRounding, laterStepsAlone) {
    struct Step {
        const char* name;
        double (*step)(double);
        Function f;
        bool (*covers)(double);
    } const steps[] = {
        {"expRefined", frame::crmath::detail::expRefined, Function::exp,
         [](double x) { return std::fabs(x) >= 0x1p-54 && std::fabs(x) < 704; }},
        {"expInDoubleDouble", frame::crmath::detail::expInDoubleDouble, Function::exp,
         [](double x) { return std::fabs(x) >= 0x1p-54 && x < 709.79 && x > -745.14; }},
        {"logInDoubleDouble", frame::crmath::detail::logInDoubleDouble, Function::log,
         [](double x) { return x > 0 && x < inf; }},
    };
    std::mt19937_64 random(4);
    for (const Step& s : steps) {
        const std::vector<double> xs =
            s.f == Function::exp ? samples::expArguments(random, 60000) : samples::logArguments(random, 60000);
        int wrong = 0;
        for (double x : xs) {
            if (!s.covers(x)) continue;
            const double y = s.step(x);
            if (y == y && bitsOf(y) != bitsOf(oracle::rounded(x, s.f)) && ++wrong <= 5) {
                ADD_FAILURE() << s.name << "(" << std::hexfloat << x << ") = " << y;
            }
        }
        EXPECT_EQ(wrong, 0) << s.name;
    }
}

// 250 000 arguments a test, four tests a function.
class RandomSample : public ::testing::TestWithParam<int> {};

TEST_P(RandomSample, exp) {
    std::mt19937_64 random(1000 + GetParam());
    EXPECT_TRUE(misrounded(samples::expArguments(random, 250000), Function::exp).empty());
}

TEST_P(RandomSample, log) {
    std::mt19937_64 random(2000 + GetParam());
    EXPECT_TRUE(misrounded(samples::logArguments(random, 250000), Function::log).empty());
}

INSTANTIATE_TEST_SUITE_P(CorrectRounding, RandomSample, ::testing::Range(0, 4));

}  // namespace
