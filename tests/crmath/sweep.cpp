// Long runs of frame/cr_math against MPFR, outside ctest:
//   cr_math_sweep check N   N random arguments per function (samples.h), on all cores
//   cr_math_sweep search N  N tries per function at a hard-case search, printing
//                           the arguments within 2^-40 ulp of a midpoint
// Hard cases for exp: the double x nearest log(mu) for a random midpoint mu
// next to 1, where consecutive x move exp(x) by a tiny part of an ulp.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "frame/cr_math.h"
#include "oracle.h"
#include "samples.h"

namespace {

using oracle::Function;

// Counts the misrounded results of n arguments per function, split on threads.
int check(std::size_t n) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::uint64_t> checked{0}, wrong{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::mt19937_64 random(77 + t);
            for (std::size_t done = 0; done < n / threads; done += 100000) {
                for (Function f : {Function::exp, Function::log}) {
                    const auto xs = f == Function::exp ? samples::expArguments(random, 100000)
                                                       : samples::logArguments(random, 100000);
                    for (double x : xs) {
                        const double a = f == Function::exp ? frame::crmath::exp(x) : frame::crmath::log(x);
                        const double b = oracle::rounded(x, f);
                        if (std::memcmp(&a, &b, sizeof a) != 0 && !(a != a && b != b)) {
                            ++wrong;
                            std::printf("misrounded: %s(%a) = %a, not %a\n", f == Function::exp ? "exp" : "log", x, a,
                                        b);
                        }
                    }
                    checked += xs.size();
                }
            }
        });
    }
    for (auto& thread : pool) thread.join();
    std::printf("checked %llu arguments (both functions), %llu misrounded\n", (unsigned long long)checked.load(),
                (unsigned long long)wrong.load());
    return wrong ? 1 : 0;
}

// The double nearest log(hi + lo), by MPFR.
double logOf(double hi, double lo) {
    mpfr_t mu, x;
    mpfr_init2(mu, 200);
    mpfr_init2(x, 53);
    mpfr_set_d(mu, hi, MPFR_RNDN);
    mpfr_add_d(mu, mu, lo, MPFR_RNDN);
    mpfr_log(x, mu, MPFR_RNDN);
    const double out = mpfr_get_d(x, MPFR_RNDN);
    mpfr_clear(mu);
    mpfr_clear(x);
    return out;
}

void report(double x, Function f) {
    const double closeness = oracle::midpointCloseness(x, f);
    if (closeness < -40) std::printf("    %a,  // 2^%.0f ulp\n", x, closeness);
}

void search(std::size_t n) {
    std::mt19937_64 random(5);
    std::printf("exp:\n");
    for (std::size_t i = 0; i < n; ++i) {
        // mu = 1 + (j + 1/2) 2^-52, or below 1 in steps of 2^-53.
        const int scale = 20 + int(random() % 30);
        const double j = double(random() % (std::uint64_t{1} << (53 - scale)));
        const bool below = random() & 1;
        const double x = logOf(below ? 1 - j * 0x1p-53 : 1 + j * 0x1p-52, below ? -0x1p-54 : 0x1p-53);
        report(x, Function::exp);
    }
    // log(1 + k u) = k u - (k u)^2/2 + ...: the square lands on a midpoint for
    // some k, and the cube is then the distance.
    std::printf("log:\n");
    for (std::uint64_t k = 1; k <= n; ++k) {
        report(1 + double(k) * 0x1p-52, Function::log);
        report(1 - double(k) * 0x1p-53, Function::log);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "check") != 0 && std::strcmp(argv[1], "search") != 0)) {
        std::fprintf(stderr, "usage: cr_math_sweep check|search N\n");
        return 2;
    }
    const std::size_t n = std::strtoull(argv[2], nullptr, 10);
    if (std::strcmp(argv[1], "check") == 0) return check(n);
    search(n);
    return 0;
}
