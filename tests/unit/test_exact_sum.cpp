/*
 * Tests the accumulator ExactSum and the exactsum entry point built around it, whose results must
 * be the exact sum of the terms rounded once. Fixed and random sums are compared bit for bit with
 * a reference that adds in GMP integers. The sums are also cut into parts whose states are added
 * element by element and rounded at the end, which must give the same bits. The entry tests do the
 * same with columns of a matrix, then vary the thread settings and check error identifiers and
 * warnings.
 */
#include <gmp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bits.h"
#include "entry_call.h"
#include "frame/exact_sum.h"
#include "scoped_env.h"

using frame::ExactSum;

namespace {

// The smallest positive double. Every finite double is a whole multiple of it, which is what lets
// the reference count in integers.
const double tiny = std::ldexp(1.0, -1074);
const double largest = std::numeric_limits<double>::max();

// The reference: the exact sum in GMP's integers, counted in units of 2^-1074,
// rounded by GMP's truncation to 53 bits and an exact comparison with the
// midpoint of the two neighbouring doubles.
class Reference {
public:
    Reference() { mpz_inits(sum_, term_, nullptr); }
    // The object owns two GMP integers. Copying is deleted because a member-wise copy would share
    // their storage and clear it twice.
    ~Reference() { mpz_clears(sum_, term_, nullptr); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    void add(double x) {
        if (std::isnan(x)) nan_ = true;
        if (std::isinf(x)) (x > 0 ? positiveInf_ : negativeInf_) = true;
        // NaN and infinities leave only a flag, as they have no integer form; rounded() looks at
        // those flags before the sum.
        if (!std::isfinite(x)) return;
        // Stays true while each finite term so far is -0, the one case in which a zero sum comes
        // out as -0.
        allNegativeZero_ = allNegativeZero_ && x == 0 && std::signbit(x);
        empty_ = false;
        int exponent;
        // fraction lies in [0.5, 1), so times 2^53 it is a whole number. For x = 1 the fraction is
        // 0.5 and the exponent 1, giving 2^52 shifted by 1 - 53 + 1074 = 1022, or 2^1074 units.
        // For 2^-1074 the shift is -52 and the result is 1 unit.
        const double fraction = std::frexp(std::fabs(x), &exponent);
        mpz_set_d(term_, std::ldexp(fraction, 53));  // an integer below 2^53
        const int shift = exponent - 53 + 1074;
        if (shift >= 0) {
            mpz_mul_2exp(term_, term_, shift);
        } else {
            mpz_tdiv_q_2exp(term_, term_, -shift);  // exact: subnormals are multiples of 2^-1074
        }
        (x < 0 ? mpz_sub : mpz_add)(sum_, sum_, term_);
    }

    double rounded() {
        if (nan_ || (positiveInf_ && negativeInf_)) return NaN;
        if (positiveInf_ || negativeInf_) return positiveInf_ ? Inf : -Inf;
        const int sign = mpz_sgn(sum_);
        // Cancelled terms and an empty sum give +0.
        if (sign == 0) return !empty_ && allNegativeZero_ ? -0.0 : 0.0;
        mpz_t magnitude, low, twice;
        mpz_inits(magnitude, low, twice, nullptr);
        mpz_abs(magnitude, sum_);
        double value;
        // Up to 53 bits fit a double exactly, so there is nothing to round, and scaling by 2^-1074
        // is exact as well.
        if (mpz_sizeinbase(magnitude, 2) <= 53) {
            value = std::ldexp(mpz_get_d(magnitude), -1074);
        } else {
            long exponent;
            // Truncation keeps the top 53 bits, so the mantissa is a whole number from 2^52 up to
            // 2^53 - 1, and shift, at least 1 here, counts the bits cut off.
            const double fraction = mpz_get_d_2exp(&exponent, magnitude);  // truncated
            double mantissa = std::ldexp(fraction, 53);
            const long shift = exponent - 53;
            mpz_set_d(low, mantissa);
            mpz_mul_2exp(low, low, shift);
            // Above the midpoint low + 2^(shift - 1), or on it with an odd mantissa: up.
            mpz_mul_2exp(twice, magnitude, 1);
            mpz_mul_2exp(low, low, 1);
            mpz_sub(twice, twice, low);
            // low is reused for 2^shift. Twice the cut-off part is compared with it, which is the
            // same as comparing the part with half a unit. For a magnitude of 2^53 + 1 the shift
            // is 1, the part cut off is 1, and 2 against 2 is a tie.
            mpz_set_ui(low, 1);
            mpz_mul_2exp(low, low, shift);
            const int side = mpz_cmp(twice, low);
            // The increment can carry the mantissa to 2^53, which a double still holds. At the top
            // of the range ldexp then makes 2^53 * 2^971 = 2^1024, which overflows to Inf as it
            // should.
            if (side > 0 || (side == 0 && std::fmod(mantissa, 2.0) == 1.0)) mantissa += 1;
            value = std::ldexp(mantissa, static_cast<int>(shift) - 1074);
        }
        mpz_clears(magnitude, low, twice, nullptr);
        return sign < 0 ? -value : value;
    }

private:
    mpz_t sum_, term_;
    bool nan_ = false, positiveInf_ = false, negativeInf_ = false, allNegativeZero_ = true, empty_ = true;
};

double exactSum(const std::vector<double>& terms) {
    ExactSum sum;
    for (double x : terms) sum.add(x);
    return sum.rounded();
}

double referenceSum(const std::vector<double>& terms) {
    Reference reference;
    for (double x : terms) reference.add(x);
    return reference.rounded();
}

// The terms cut at `cuts` (sorted), each part summed into a state, the states
// added elementwise as a client adds them, then rounded once.
double splitSum(const std::vector<double>& terms, const std::vector<std::size_t>& cuts) {
    std::vector<double> total(ExactSum::stateSize, 0.0), state(ExactSum::stateSize);
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        // There is one part more than there are cuts, the last running to the end. Equal cuts or a
        // cut at 0 make an empty part, whose state must add nothing. A cut may not exceed the
        // number of terms.
        const std::size_t to = k < cuts.size() ? cuts[k] : terms.size();
        ExactSum part;
        for (std::size_t i = from; i < to; ++i) part.add(terms[i]);
        part.writeState(state.data());
        // Plain double addition loses nothing here: the digits of a written state are whole
        // numbers below 2^32, so a few of them add up far below 2^53.
        for (int i = 0; i < ExactSum::stateSize; ++i) total[i] += state[i];
        from = to;
    }
    ExactSum merged;
    merged.addState(total.data());
    return merged.rounded();
}

struct Case {
    const char* what;
    std::vector<double> terms;
    double expected;
};

}  // namespace

TEST(ExactSum, AdversarialSumsRoundOnceFromTheExactSum) {
    // half is half the spacing of doubles just above 1. So 1 + half lies midway between 1 and 1 +
    // ulp and goes to the even 1, while 1 + ulp + half goes up to 1 + 2 * ulp. Adding or taking
    // away tiny breaks the tie. At the other end the spacing below the largest double is 2^971, so
    // 2^970 is the tie that decides overflow.
    const double half = std::ldexp(1.0, -53), ulp = std::ldexp(1.0, -52);
    const std::vector<Case> cases = {
        {"nothing", {}, 0.0},
        {"a 1 between cancelling giants", {1e308, 1, -1e308}, 1},
        {"cancellation down to the smallest subnormal", {largest, tiny, -largest}, tiny},
        {"subnormals summing into the normal range", std::vector<double>(1 << 12, std::ldexp(1.0, -1030)),
         std::ldexp(1.0, -1018)},
        {"a subnormal difference", {std::ldexp(1.0, -1022), -tiny}, std::ldexp(1.0, -1022) - tiny},
        {"a tie to even, down", {1, half}, 1},
        {"just above the tie", {1, half, tiny}, 1 + ulp},
        {"a tie to even, up", {1 + ulp, half}, 1 + 2 * ulp},
        {"just below the tie", {1 + ulp, half, -tiny}, 1 + ulp},
        {"overflow", {largest, largest}, Inf},
        {"overflow undone", {largest, largest, -largest}, largest},
        {"half an ulp past the largest, a tie rounding up", {largest, std::ldexp(1.0, 970)}, Inf},
        {"just below it", {largest, std::ldexp(1.0, 970), -tiny}, largest},
        {"-0 alone", {-0.0, -0.0}, -0.0},
        {"-0 and 0", {-0.0, 0.0}, 0.0},
        {"exact cancellation", {-1, 1}, 0.0},
        {"Inf and a finite giant", {Inf, -largest, -largest}, Inf},
        {"-Inf", {-Inf, 1}, -Inf},
        {"Inf and -Inf", {Inf, 1, -Inf}, NaN},
        {"a NaN", {1, NaN, Inf}, NaN},
    };
    for (const Case& c : cases) {
        // The reference is held to the hand-worked values too, so the random tests can rely on it.
        EXPECT_TRUE(sameBits(referenceSum(c.terms), c.expected)) << "reference, " << c.what;
        EXPECT_TRUE(sameBits(exactSum(c.terms), c.expected)) << c.what;
        // A cut at 1 needs a first term, and with two or more both parts hold something. For Inf,
        // 1, -Inf the infinities land in different parts, so the NaN can arise only from the
        // merged state.
        if (c.terms.size() > 1) {
            EXPECT_TRUE(sameBits(splitSum(c.terms, {1}), c.expected)) << "split, " << c.what;
        }
    }
}

TEST(ExactSum, RandomSumsMatchTheReferenceInAnyOrderAndSplit) {
    std::mt19937_64 random(12345);
    // Exponents below -1074 are on purpose: ldexp rounds such terms to a subnormal or to zero.
    std::uniform_int_distribution<int> exponent(-1100, 1023), count(1, 300);
    std::uniform_real_distribution<double> fraction(1.0, 2.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Exponents from a narrow or the whole range, some terms cancelled, some subnormal.
        const int centre = exponent(random), spread = trial % 3 == 0 ? 2200 : 60;
        std::vector<double> terms;
        for (int i = count(random); i > 0; --i) {
            const int e = std::clamp(centre + static_cast<int>(random() % spread) - spread / 2, -1100, 1023);
            double x = std::ldexp(fraction(random), e);
            if (random() & 1) x = -x;
            terms.push_back(x);
            // About one term in four is followed by its negative, which leaves a sum much smaller
            // than the terms it came from.
            if (random() % 4 == 0) terms.push_back(-x);
        }
        const double expected = referenceSum(terms);
        EXPECT_TRUE(sameBits(exactSum(terms), expected)) << "trial " << trial;
        std::shuffle(terms.begin(), terms.end(), random);
        // At least one term was drawn, so the remainder is defined. The two positions must be
        // sorted for splitSum and may be equal.
        std::vector<std::size_t> cuts = {random() % terms.size(), random() % terms.size()};
        std::sort(cuts.begin(), cuts.end());
        EXPECT_TRUE(sameBits(splitSum(terms, cuts), expected)) << "trial " << trial << ", shuffled and split";
    }
}

TEST(ExactSum, TenMillionTermsStayExactAndFast) {
    // Pairs x, -x shuffled, around a 1 and the smallest subnormal: the sum is 1 + 2^-1074, which rounds to 1.
    std::mt19937_64 random(7);
    // Terms reach about 2^1000, so ordinary addition would lose the 1 and the subnormal next to
    // them.
    std::uniform_real_distribution<double> exponent(-1000.0, 1000.0);
    std::vector<double> terms;
    terms.reserve(10000002);
    for (int i = 0; i < 5000000; ++i) {
        const double x = std::exp2(exponent(random)) * ((random() & 1) ? -1 : 1);
        terms.push_back(x);
        terms.push_back(-x);
    }
    terms.push_back(1);
    terms.push_back(tiny);
    std::shuffle(terms.begin(), terms.end(), random);
    // The clock covers one pass over the terms and its rounding; generating, shuffling and the
    // split sum stay outside the limit.
    const auto start = std::chrono::steady_clock::now();
    const double whole = exactSum(terms);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(sameBits(whole, 1.0));
    EXPECT_TRUE(sameBits(splitSum(terms, {1, 3333333, 7000000}), 1.0));
    RecordProperty("seconds", std::to_string(seconds));
    EXPECT_LT(seconds, 1.0) << "1e7 terms";
}

TEST(ExactSum, StatesAreIntegersThatMergeByAddition) {
    ExactSum sum;
    for (double x : {-1.5, 1e300, -tiny, NaN, -0.0}) sum.add(x);
    std::vector<double> state(ExactSum::stateSize);
    sum.writeState(state.data());
    EXPECT_EQ(frame::stateFault(state.data(), "states", 1).mnemonic, nullptr);
    // One term is NaN and one is -0, which accounts for the two counts of 1; the 5 is the number
    // of terms. The NaN does not keep the other terms from being added.
    EXPECT_TRUE(sameBits(std::vector<double>(state.begin(), state.begin() + 5), {1, 0, 0, 1, 5}));
    // The digits after the counts must be whole numbers below 2^32. The last element is left out
    // of this check.
    for (int i = ExactSum::countCount; i + 1 < ExactSum::stateSize; ++i) {
        EXPECT_TRUE(state[i] >= 0 && state[i] < 4294967296.0 && state[i] == std::trunc(state[i])) << i;
    }
    // The last value is 2^53 + 2. It is a whole number, but lies beyond the range in which doubles
    // represent all integers, so sums of states could no longer be exact.
    for (double bad : {0.5, NaN, Inf, 9007199254740994.0}) {
        state[10] = bad;
        EXPECT_STREQ(frame::stateFault(state.data(), "states", 1).mnemonic, "badState") << bad;
    }
    // Puts a valid element back, so that the negative count below is the only fault left.
    state[10] = 0;
    state[2] = -1;  // a count below 0
    EXPECT_STREQ(frame::stateFault(state.data(), "states", 1).mnemonic, "badState");
}

namespace {

// Two columns of terms and no states.
Arguments validCall() {
    Arguments args;
    // Both columns go wrong in plain left-to-right addition: the first gives 0 instead of 1, the
    // second 0.6000000000000001 instead of 0.6.
    args.inputs.push_back(standin::doubles(3, 2, {1e308, 1, -1e308, 0.1, 0.2, 0.3}));
    args.inputs.push_back(standin::doubles(0, 0, {}));
    return args;
}

}  // namespace

TEST(ExactSumEntry, SumsColumnsAndMergesStates) {
    const Arguments args = validCall();
    auto out = callEntry("exactsum", 2, args);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(sameBits(standin::values(out[0].get()), {1, 0.6}));
    ASSERT_EQ(standin::rows(out[1].get()), 73u);
    ASSERT_EQ(standin::cols(out[1].get()), 2u);
    // The states of the columns' halves, added, round to the same sums.
    Arguments top, bottom;
    // Rows 1 and 2 of both columns go into top and row 3 into bottom, so each column's total is
    // split between two calls. The 1e308 and its negative meet only after the states are added.
    top.inputs.push_back(standin::doubles(2, 2, {1e308, 1, 0.1, 0.2}));
    top.inputs.push_back(standin::doubles(0, 0, {}));
    bottom.inputs.push_back(standin::doubles(1, 2, {-1e308, 0.3}));
    bottom.inputs.push_back(standin::doubles(0, 0, {}));
    std::vector<double> total = standin::values(callEntry("exactsum", 2, top)[1].get());
    const std::vector<double> other = standin::values(callEntry("exactsum", 2, bottom)[1].get());
    for (std::size_t i = 0; i < total.size(); ++i) total[i] += other[i];
    Arguments merge;
    // No values, only states: the call then sums what the states hold, one result for each of
    // their columns.
    merge.inputs.push_back(standin::doubles(0, 0, {}));
    merge.inputs.push_back(standin::doubles(73, 2, total));
    auto merged = callEntry("exactsum", 2, merge);
    EXPECT_TRUE(sameBits(standin::values(merged[0].get()), {1, 0.6}));
    // The returned states agree as well, so the way the terms were divided leaves no trace in
    // them.
    EXPECT_TRUE(sameBits(standin::values(merged[1].get()), standin::values(out[1].get())));
}

TEST(ExactSumEntry, BadCallsRaiseNamedErrors) {
    // Fills the whole table with one element. The inner function captures by value because it is
    // run later, after this call has returned.
    auto states = [](std::size_t rows, std::size_t cols, double element) {
        return [=](Arguments& a) {
            a.replace(2, standin::doubles(rows, cols, std::vector<double>(rows * cols, element)));
        };
    };
    const std::vector<BadCall> cases = {
        {"one input", [](Arguments& a) { a.inputs.pop_back(); }, 1, "exactsum:nrhs"},
        {"three outputs", [](Arguments&) {}, 3, "exactsum:nlhs"},
        {"single values", [](Arguments& a) { a.replace(1, standin::make(mxSINGLE_CLASS, 3, 2)); }, 1,
         "exactsum:badClass"},
        {"int32 states", [](Arguments& a) { a.replace(2, standin::make(mxINT32_CLASS, 73, 2)); }, 1,
         "exactsum:badClass"},
        {"states of 72 rows", states(72, 2, 0), 1, "exactsum:badShape"},
        {"states of 3 columns", states(73, 3, 0), 1, "exactsum:badShape"},
        {"a fraction in a state", states(73, 2, 0.5), 1, "exactsum:badState"},
        {"a negative count", states(73, 2, -1), 1, "exactsum:badState"},
    };
    expectErrors("exactsum", validCall, cases);
    std::string message;
    Arguments args = validCall();
    // All the elements are 0.5, and the message has to name the first of them, at row 1, column 1.
    states(73, 2, 0.5)(args);
    errorOf("exactsum", 1, args, &message);
    EXPECT_EQ(message, "input 2 (states), row 1, column 1: 0.5 is not an element of an exactsum state");
}

TEST(ExactSumEntry, LongAndManyColumnsGiveTheSameBitsOnEveryThreadCount) {
    // Pairs x, -x around a 1 in each column: every sum is 1 whatever the split.
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> exponent(-1000.0, 1000.0);
    // Two long columns against many short ones, so that the work can be shared out both within
    // columns and across them.
    for (const auto& shape : {std::pair<std::size_t, std::size_t>{200001, 2}, {3, 50000}}) {
        std::vector<double> terms;
        for (std::size_t c = 0; c < shape.second; ++c) {
            std::vector<double> column{1.0};
            // Terms are added in pairs after the leading 1, so the row count must be odd. With 4
            // rows the column would end up holding 5 elements.
            while (column.size() < shape.first) {
                const double x = std::exp2(exponent(random));
                column.push_back(x);
                column.push_back(-x);
            }
            std::shuffle(column.begin(), column.end(), random);
            terms.insert(terms.end(), column.begin(), column.end());
        }
        Arguments args;
        args.inputs.push_back(standin::doubles(shape.first, shape.second, terms));
        args.inputs.push_back(standin::doubles(0, 0, {}));
        std::vector<double> serial;
        {
            // The block limits this setting to the serial run; the loop below makes its own.
            ScopedEnv one("MEXKERNELS_NUM_THREADS", "1");
            serial = standin::values(callEntry("exactsum", 2, args)[1].get());
            EXPECT_TRUE(sameBits(standin::values(callEntry("exactsum", 1, args)[0].get()),
                                 std::vector<double>(shape.second, 1.0)));
        }
        for (const char* threads : {"2", "3", "8"}) {
            // The cast gives both list elements the same type, without which the type of the list
            // cannot be deduced.
            for (const char* grain : {static_cast<const char*>(nullptr), "7"}) {
                ScopedEnv t("MEXKERNELS_NUM_THREADS", threads), g("MEXKERNELS_TEST_GRAIN", grain);
                // Compares the full states, not just the rounded sums, so a difference too small
                // to change the 1 would still be found.
                EXPECT_TRUE(sameBits(standin::values(callEntry("exactsum", 2, args)[1].get()), serial))
                    << shape.first << " x " << shape.second << ", " << threads << " threads";
            }
        }
    }
}

TEST(ExactSumEntry, ABadThreadSettingWarnsOnceThroughTheHost) {
    Arguments args;
    args.inputs.push_back(standin::doubles(100000, 1, std::vector<double>(100000, 0.25)));
    args.inputs.push_back(standin::doubles(0, 0, {}));
    // Empties the list of warnings left by earlier calls, so the count below belongs to this test.
    standin::takeWarnings();
    ScopedEnv bad("MEXKERNELS_NUM_THREADS", "4 threads");
    for (int call = 0; call < 3; ++call) {
        // The unusable setting must not disturb the result: 100000 * 0.25 = 25000 in each call.
        EXPECT_TRUE(sameBits(standin::values(callEntry("exactsum", 1, args)[0].get()), {25000.0}));
    }
    const std::vector<standin::Warning> warnings = standin::takeWarnings();
    // Three calls met the same bad setting, yet one warning is expected.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].id, "mexkernels:badSetting");
    EXPECT_EQ(warnings[0].message,
              "MEXKERNELS_NUM_THREADS is \"4 threads\", not a whole number of at least 1: the default thread count "
              "is used");
}
