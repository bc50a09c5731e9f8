// The plain evaluation below does its arithmetic in the routine's order: no contraction.
#include "frame/exact_fp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "crmath/math_setting.h"
#include "frame/exact_sum.h"
#include "mixstep/mixstep_update_memberships.h"
#include "scoped_env.h"

namespace {

using mixstep::maxComponents;

// The tables of one call, column-major. Likelihood tables in component order:
// odd components p x 4 (column 4 read), even components r x pairCols.
struct MixCase {
    // Here k counts membership columns, so k - 2 components are in use. Both v and r bound the
    // group keys: v is the rows of the weights and totals, r the rows of the pair tables. The
    // totals may have more columns than components, w > k - 2, and the spare ones must come out
    // zero.
    std::int32_t n, k, v, w, r, p, pairCols;
    // Columns 1 and 2 belong to no component and pass through unchanged; component j has column j
    // + 2.
    std::vector<double> old;                // n x k
    // Column 1 is the group key and column 2 the column key of the pair tables, both 1-based.
    std::vector<std::int32_t> tokenKeys;    // n x 2
    // The update reads column 3 alone. The other two keep -99, which is no valid key, so using one
    // by mistake would index outside a table.
    std::vector<std::int32_t> profileKeys;  // n x 3
    // All six columns exist whatever k is. With the NaN fill, reading a column of a component not
    // in use would spoil the results.
    std::vector<double> logWeights;         // v x 6
    std::vector<double> logNormalisers;     // v
    std::vector<double> likelihoods[maxComponents];

    // Every table full of `fill`, tokens still to be placed.
    MixCase(std::int32_t n, std::int32_t k, std::int32_t v, std::int32_t w, std::int32_t r, std::int32_t p,
            std::int32_t pairCols, double fill = NaN)
        : n(n),
          k(k),
          v(v),
          w(w),
          r(r),
          p(p),
          pairCols(pairCols),
          old(std::size_t(n) * k, fill),
          tokenKeys(std::size_t(n) * 2, 1),
          profileKeys(std::size_t(n) * 3, -99),
          logWeights(std::size_t(v) * maxComponents, fill),
          logNormalisers(std::size_t(v), fill) {
        // c is 0-based, so an even c is an odd component: c = 0 is component 1 with p x 4
        // elements, c = 1 is component 2 with r x pairCols.
        for (int c = 0; c < maxComponents; ++c) {
            likelihoods[c].assign(c % 2 == 0 ? std::size_t(p) * 4 : std::size_t(r) * pairCols, fill);
        }
    }

    // Places token i, 1-based. At most k memberships may be given; a shorter list leaves the fill
    // in the remaining columns. The keys are stored unchecked, which lets tests place keys that
    // must never be used.
    void token(std::int32_t i, std::int32_t group, std::int32_t col, std::int32_t profile,
               std::vector<double> memberships) {
        // The offsets are column-major: with n = 3, token 2 has its group key at 1, its column key
        // at 4 and its profile key at 7.
        tokenKeys[i - 1] = group;
        tokenKeys[n + i - 1] = col;
        profileKeys[2 * n + i - 1] = profile;
        for (std::size_t c = 0; c < memberships.size(); ++c) old[c * n + i - 1] = memberships[c];
    }
    // Row and column are 1-based: with n = 1, column 3, which is component 1, is element 2.
    double& oldAt(std::int32_t i, int column) { return old[std::size_t(column - 1) * n + i - 1]; }
    // With v = 2, E(2, 1) is element 1 and E(2, 2) is element 3.
    double& E(std::int32_t g, int component) { return logWeights[std::size_t(component - 1) * v + g - 1]; }
    double& e(std::int32_t g) { return logNormalisers[g - 1]; }
    // The likelihood that `component` reads for a token with these keys.
    double& L(int component, std::int32_t group, std::int32_t col, std::int32_t profile) {
        // An odd component ignores group and col, an even one ignores profile, so calls that
        // differ only in an ignored key name the same element. With p = 3, profile 2 gives element
        // 3 * 3 + 1 = 10; with r = 2, column 2 and group 2 give element 3.
        auto& table = likelihoods[component - 1];
        return component % 2 == 1 ? table[3 * std::size_t(p) + profile - 1]
                                  : table[std::size_t(col - 1) * r + group - 1];
    }

    std::int32_t components() const { return k - 2; }
    std::int32_t pairs() const { return components() * (components() + 1) / 2; }

    // The routine's arguments, writing into memberships (n x k), groupTotals (v x w), terms (3) and,
    // unless null, the objective's state.
    mixstep::Arguments arguments(double* memberships, double* groupTotals, double* terms, double* state) const {
        // The values must keep the member order of mixstep::Arguments. The pointers are borrowed,
        // so this case and the output buffers have to outlive the call. pairCols is not passed on,
        // so a column key beyond it cannot be noticed by the routine.
        mixstep::Arguments a{n,
                             k,
                             v,
                             w,
                             r,
                             p,
                             old.data(),
                             tokenKeys.data(),
                             profileKeys.data(),
                             logWeights.data(),
                             logNormalisers.data(),
                             {},
                             memberships,
                             groupTotals,
                             &terms[0],
                             &terms[1],
                             &terms[2],
                             state};
        // Tables of components not in use are handed over too; k alone tells the routine which
        // ones to read.
        for (int c = 0; c < maxComponents; ++c) a.likelihoods[c] = likelihoods[c].data();
        return a;
    }
};

struct Outcome {
    std::vector<double> memberships, groupTotals, terms;  // terms: outputs 3, 4, 5
    std::vector<double> state;                            // output 6, empty when not asked for
    // The group sums: of log S (v), of q(k) (v x C), of q(k) q(l) (v x C(C + 1)/2); each empty
    // when not asked for.
    std::vector<double> groupLogLikelihood, groupGradient, groupCurvature;

    // Row and column are 1-based; n must be the token count of the case, since the outcome does
    // not keep it.
    double at(std::int32_t i, int column, std::int32_t n) const { return memberships[(column - 1) * n + i - 1]; }
};

::testing::AssertionResult same(const Outcome& actual, const Outcome& expected) {
    if (auto result = sameBits(actual.memberships, expected.memberships); !result) {
        return result << " in the memberships";
    }
    if (auto result = sameBits(actual.groupTotals, expected.groupTotals); !result) {
        return result << " in the group totals";
    }
    if (auto result = sameBits(actual.terms, expected.terms); !result) return result << " in the terms";
    const std::pair<const char*, std::vector<double> Outcome::*> optional[] = {
        {"the objective's state", &Outcome::state},
        {"the group log-likelihoods", &Outcome::groupLogLikelihood},
        {"the group gradients", &Outcome::groupGradient},
        {"the group curvatures", &Outcome::groupCurvature}};
    for (const auto& [what, part] : optional) {
        if ((actual.*part).empty() || (expected.*part).empty()) continue;
        if (auto result = sameBits(actual.*part, expected.*part); !result) return result << " in " << what;
    }
    return ::testing::AssertionSuccess();
}

// Which group sums a run asks for: bits 1, 2, 4 for outputs 7, 8, 9.
constexpr int everyGroupSum = 7;

// The routine, over outputs full of junk: it must set every element itself.
Outcome run(const MixCase& m, bool withState = true, int groupSums = everyGroupSum, bool withTerms = true) {
    const std::size_t v = std::size_t(m.v);
    Outcome out{std::vector<double>(std::size_t(m.n) * m.k, -12345.0),
                std::vector<double>(v * m.w, -12345.0),
                {-1.0, -2.0, -3.0},
                std::vector<double>(withState ? frame::ExactSum::stateSize : 0, -7.0),
                std::vector<double>(groupSums & 1 ? v : 0, -5.0),
                std::vector<double>(groupSums & 2 ? v * m.components() : 0, -5.0),
                std::vector<double>(groupSums & 4 ? v * m.pairs() : 0, -5.0)};
    mixstep::Arguments a = m.arguments(out.memberships.data(), out.groupTotals.data(), out.terms.data(),
                                       withState ? out.state.data() : nullptr);
    // Empty vectors may hold no data: a sum asked for is a non-null pointer.
    static double none;
    if (groupSums & 1) a.groupLogLikelihood = out.groupLogLikelihood.empty() ? &none : out.groupLogLikelihood.data();
    if (groupSums & 2) a.groupGradient = out.groupGradient.empty() ? &none : out.groupGradient.data();
    if (groupSums & 4) a.groupCurvature = out.groupCurvature.empty() ? &none : out.groupCurvature.data();
    if (!withTerms) a.logProportionTerm = a.logLikelihoodTerm = a.entropyTerm = nullptr;
    mixstep::updateMemberships(a);
    return out;
}

// The state of an exact sum of these terms.
std::vector<double> stateOf(const std::vector<double>& terms) {
    // An empty list gives the state of a sum that nothing was added to, which is what calls with
    // no token or with K = 2 must return.
    frame::ExactSum sum;
    for (double term : terms) sum.add(term);
    std::vector<double> state(frame::ExactSum::stateSize);
    sum.writeState(state.data());
    return state;
}

// The update written out step by step, one token and one exponential at a
// time, with Math's exp and log.
template <class Math = frame::math::System>
Outcome plain(const MixCase& m) {
    const std::int32_t n = m.n, c = m.k - 2;
    Outcome out{std::vector<double>(std::size_t(n) * m.k),
                std::vector<double>(std::size_t(m.v) * m.w, 0.0),
                {0.0, 0.0, 0.0},
                {},
                std::vector<double>(std::size_t(m.v), 0.0),
                std::vector<double>(std::size_t(m.v) * c, 0.0),
                std::vector<double>(std::size_t(m.v) * m.pairs(), 0.0)};
    std::vector<double> summands;  // of the objective's state
    for (std::int32_t i = 0; i < n; ++i) {
        out.memberships[i] = m.old[i];
        out.memberships[n + i] = m.old[n + i];
        const std::int32_t g = m.tokenKeys[i], col = m.tokenKeys[n + i], z = m.profileKeys[2 * n + i];
        double L[maxComponents];
        for (int k = 1; k <= c; ++k) {
            L[k - 1] = k % 2 == 1 ? m.likelihoods[k - 1][3 * std::size_t(m.p) + z - 1]
                                  : m.likelihoods[k - 1][std::size_t(col - 1) * m.r + g - 1];
        }
        if (m.k <= 2) continue;
        double S = 0.0;
        for (int k = 1; k <= c; ++k) {
            const double a = m.logWeights[std::size_t(k - 1) * m.v + g - 1] - m.logNormalisers[g - 1];
            const double u = Math::exp(a) * L[k - 1];
            out.memberships[std::size_t(k + 1) * n + i] = u;
            S = S + u;
        }
        for (int k = 1; k <= c; ++k) {
            double& membership = out.memberships[std::size_t(k + 1) * n + i];
            membership = membership / S;
            double& total = out.groupTotals[std::size_t(k - 1) * m.v + g - 1];
            total = total + membership;
            const double old = m.old[std::size_t(k + 1) * n + i];
            out.terms[1] = out.terms[1] + Math::log(L[k - 1]) * old;
            const double a = m.logWeights[std::size_t(k - 1) * m.v + g - 1] - m.logNormalisers[g - 1];
            out.terms[0] = out.terms[0] + a * old;
            out.terms[2] = out.terms[2] - Math::log(old) * old;
            summands.insert(summands.end(), {a * old, Math::log(L[k - 1]) * old, -(Math::log(old) * old)});
        }
        // The group sums, from the same S.
        double& logLikelihood = out.groupLogLikelihood[std::size_t(g - 1)];
        logLikelihood = logLikelihood + Math::log(S);
        int pair = 0;
        for (int l = 1; l <= c; ++l) {
            double& gradient = out.groupGradient[std::size_t(l - 1) * m.v + g - 1];
            gradient = gradient + L[l - 1] / S;
            for (int k = l; k <= c; ++k, ++pair) {
                double& curvature = out.groupCurvature[std::size_t(pair) * m.v + g - 1];
                curvature = curvature + (L[k - 1] / S) * (L[l - 1] / S);
            }
        }
    }
    out.state = stateOf(summands);
    return out;
}

// K = 4, one token of group 2 with E = e = 0, L(1) = 1, L(2) = 3 and old
// memberships 0.5, 0.5; every element not read is NaN.
MixCase workedCase() {
    // Both exponentials are 1, so u is 1 and 3, S = 4 and the new memberships are 0.25 and 0.75. W
    // = 3 leaves one spare column of totals.
    MixCase m(1, 4, 2, 3, 2, 3, 2);
    m.token(1, 2, 2, 2, {7.0, -8.0, 0.5, 0.5});
    // Only row 2 is set. Row 1 stays NaN, so a slip to the neighbouring group would show in the
    // results.
    m.E(2, 1) = m.E(2, 2) = m.e(2) = 0.0;
    m.L(1, 2, 2, 2) = 1.0;
    m.L(2, 2, 2, 2) = 3.0;
    return m;
}

}  // namespace

// The results are checked against numbers worked out by hand, without plain, so an error shared by
// the routine and plain would still be caught here.
TEST(UpdateMemberships, WorkedCase) {
    const Outcome out = run(workedCase());
    EXPECT_TRUE(sameBits(out.memberships, {7.0, -8.0, 0.25, 0.75}));
    // The totals are 2 x 3 by columns: group 2 is the second element of each pair, and the last
    // pair is the spare column.
    EXPECT_TRUE(sameBits(out.groupTotals, {0.0, 0.25, 0.0, 0.75, 0.0, 0.0}));
    // The sums are written with their starting 0.0 and their grouping, the order in which the
    // routine adds.
    const double logProportion = (0.0 + 0.0 * 0.5) + 0.0 * 0.5;
    const double logLikelihood = (0.0 + std::log(1.0) * 0.5) + std::log(3.0) * 0.5;
    const double entropy = (0.0 - std::log(0.5) * 0.5) - std::log(0.5) * 0.5;
    EXPECT_TRUE(sameBits(out.terms, {logProportion, logLikelihood, entropy}));
    // The same values in closed form: halving is exact here, so two halves of -log(0.5) add up to
    // log(2) without rounding.
    EXPECT_TRUE(sameBits(out.terms, {0.0, 0.5 * std::log(3.0), std::log(2.0)}));
}

// The group sums by hand: S = 0.5 * 1 + 0.5 * 3 = 2, q = 0.5 and 1.5.
TEST(UpdateMemberships, WorkedCaseOfTheGroupSums) {
    MixCase m = workedCase();
    m.E(2, 1) = m.E(2, 2) = std::log(0.5);
    for (const char* math : {"system", "correctlyRounded"}) {
        ScopedEnv setting("MEXKERNELS_MATH", math);
        const Outcome out = run(m);
        EXPECT_TRUE(sameBits(out.memberships, {7.0, -8.0, 0.25, 0.75})) << math;
        EXPECT_TRUE(sameBits(out.groupLogLikelihood, {0.0, std::log(2.0)})) << math;
        EXPECT_TRUE(sameBits(out.groupGradient, {0.0, 0.5, 0.0, 1.5})) << math;
        EXPECT_TRUE(sameBits(out.groupCurvature, {0.0, 0.25, 0.0, 0.75, 0.0, 2.25})) << math;
    }
}

// Two groups whose tokens alternate; in group 1 component 2 has proportion
// 0, so its memberships and totals are 0 while its gradient is the sum of
// its L / S. Pairs run (1,1), (2,1), (3,1), (2,2), (3,2), (3,3).
TEST(UpdateMemberships, GroupSumsOfInterleavedGroupsAndAComponentAtProportionZero) {
    MixCase m(5, 5, 2, 3, 2, 5, 1);
    for (std::int32_t i = 1; i <= 5; ++i) {
        const std::int32_t g = 2 - i % 2;
        m.token(i, g, 1, i, {0.0, 0.0, 0.2, 0.3, 0.5});
        for (int j = 1; j <= 3; ++j) m.L(j, g, 1, i) = 0.25 * (i + j);
    }
    // The pair component reads one likelihood per group.
    m.L(2, 1, 1, 1) = 0.75;
    m.L(2, 2, 1, 1) = 1.25;
    for (std::int32_t g = 1; g <= 2; ++g) {
        m.E(g, 1) = std::log(0.25 * g);
        m.E(g, 2) = g == 1 ? -Inf : std::log(0.25);
        m.E(g, 3) = std::log(0.5);
        m.e(g) = 0.0;
    }
    const Outcome out = run(m);
    EXPECT_TRUE(same(out, plain(m)));
    std::vector<double> logLikelihood(2, 0.0), gradient(6, 0.0), curvature(12, 0.0);
    for (std::int32_t i = 1; i <= 5; ++i) {
        const std::int32_t g = 2 - i % 2;
        const double L[3] = {m.L(1, g, 1, i), m.L(2, g, 1, i), m.L(3, g, 1, i)};
        const double S = ((0.0 + std::exp(m.E(g, 1)) * L[0]) + std::exp(m.E(g, 2)) * L[1]) + std::exp(m.E(g, 3)) * L[2];
        const double q[3] = {L[0] / S, L[1] / S, L[2] / S};
        logLikelihood[g - 1] = logLikelihood[g - 1] + std::log(S);
        const int pairK[6] = {0, 1, 2, 1, 2, 2}, pairL[6] = {0, 0, 0, 1, 1, 2};
        for (int k = 0; k < 3; ++k) gradient[k * 2 + g - 1] = gradient[k * 2 + g - 1] + q[k];
        for (int j = 0; j < 6; ++j) curvature[j * 2 + g - 1] = curvature[j * 2 + g - 1] + q[pairK[j]] * q[pairL[j]];
    }
    EXPECT_TRUE(sameBits(out.groupLogLikelihood, logLikelihood));
    EXPECT_TRUE(sameBits(out.groupGradient, gradient));
    EXPECT_TRUE(sameBits(out.groupCurvature, curvature));
    EXPECT_EQ(out.groupTotals[2], 0.0);  // group 1, component 2
    EXPECT_GT(out.groupGradient[2], 0.0);
}

// For each K the one token gets a different likelihood from each component's table, so a mix-up of
// two tables would change the memberships.
TEST(UpdateMemberships, EveryKFromTwoToEightReadsEachComponentFromItsOwnTable) {
    for (std::int32_t k = 2; k <= 8; ++k) {
        const int c = k - 2;
        // Group 1 of 2; column c + 1 of the totals is spare.
        MixCase m(1, k, 2, c + 1, 2, 2, 3);
        // Component j has its old membership at old[j + 1], after the two columns that pass
        // through.
        std::vector<double> old = {3.0, 4.0};
        for (int j = 1; j <= c; ++j) old.push_back(0.0625 * j);
        m.token(1, 1, 3, 2, old);
        // The normaliser equals the weights of the components in use, so a = 0, the exponential is
        // 1 and the likelihoods alone decide the memberships. Weights of the other components stay
        // NaN.
        m.e(1) = 0.25;
        double S = 0.0;
        for (int j = 1; j <= c; ++j) {
            m.E(1, j) = 0.25;
            // The likelihoods are 1, 2, 4 and so on. For K = 8 they add up to S = 63, and
            // component 6 gets 32 / 63.
            m.L(j, 1, 3, 2) = std::ldexp(1.0, j - 1);
            S = S + std::ldexp(1.0, j - 1);
        }
        const Outcome out = run(m);
        std::vector<double> memberships = {3.0, 4.0}, totals(2 * std::size_t(c + 1), 0.0);
        double logLikelihood = 0.0, entropy = 0.0;
        for (int j = 1; j <= c; ++j) {
            memberships.push_back(std::ldexp(1.0, j - 1) / S);
            // The totals have two rows, so group 1 is at every even index; group 2 and the spare
            // column stay zero.
            totals[2 * (j - 1)] = std::ldexp(1.0, j - 1) / S;
            logLikelihood = logLikelihood + std::log(std::ldexp(1.0, j - 1)) * old[j + 1];
            entropy = entropy - std::log(old[j + 1]) * old[j + 1];
        }
        // Checks the test's own sum: powers of two up to 2^(c - 1) add up to 2^c - 1 exactly, and
        // to 0 for c = 0.
        EXPECT_EQ(S, std::ldexp(1.0, c) - 1.0);
        EXPECT_TRUE(sameBits(out.memberships, memberships)) << "K = " << k;
        EXPECT_TRUE(sameBits(out.groupTotals, totals)) << "K = " << k;
        EXPECT_TRUE(sameBits(out.terms, {0.0, logLikelihood, entropy})) << "K = " << k;
    }
}

// The old memberships 0.9 and 0.1 are far from the new ones, so weighting a term by the wrong set
// gives another value.
TEST(UpdateMemberships, TermsWeightedByOldMembershipsTotalsByNewAndNormaliserSubtractedFirst) {
    MixCase m = workedCase();
    m.token(1, 2, 2, 2, {7.0, -8.0, 0.9, 0.1});
    m.E(2, 1) = 1.0;
    m.E(2, 2) = 2.0;
    m.e(2) = 0.5;
    const Outcome out = run(m);
    // a is 0.5 and 1.5. The expected values subtract inside the exponential, as a quotient of two
    // exponentials could differ in the last bit.
    const double u1 = std::exp(1.0 - 0.5) * 1.0, u2 = std::exp(2.0 - 0.5) * 3.0;
    const double S = u1 + u2;
    EXPECT_TRUE(sameBits(out.memberships, {7.0, -8.0, u1 / S, u2 / S}));
    EXPECT_TRUE(sameBits(out.groupTotals, {0.0, u1 / S, 0.0, u2 / S, 0.0, 0.0}));
    EXPECT_TRUE(sameBits(out.terms, {(0.0 + 0.5 * 0.9) + 1.5 * 0.1, (0.0 + std::log(1.0) * 0.9) + std::log(3.0) * 0.1,
                                     (0.0 - std::log(0.9) * 0.9) - std::log(0.1) * 0.1}));
}

// The result is compared with plain, and the totals are then added up again from the routine's own
// memberships.
TEST(UpdateMemberships, SeveralTokensPerGroupAndRowsAndColumnsNoTokenTouches) {
    // K = 5, groups 1 and 3 of 4, totals 4 x 5: rows 2, 4 and columns 4, 5 stay zero.
    MixCase m(4, 5, 4, 5, 4, 3, 2);
    const std::int32_t groups[4] = {1, 3, 1, 1};
    for (std::int32_t i = 1; i <= 4; ++i) {
        m.token(i, groups[i - 1], 1 + i % 2, 1 + i % 3, {0.0, 0.0, 0.2, 0.3, 0.5});
        for (int j = 1; j <= 3; ++j) {
            m.E(groups[i - 1], j) = 0.1 * j;
            // Some tokens share an element, and the last value set is the one they all read.
            // Tokens 1 and 4 both have profile 2, so the odd components use token 4's value for
            // both; tokens 1 and 3 share group 1 and column 2 in the pair table.
            m.L(j, groups[i - 1], 1 + i % 2, 1 + i % 3) = 0.5 + 0.25 * i + j;
        }
        m.e(groups[i - 1]) = -0.5;
    }
    const Outcome out = run(m);
    EXPECT_TRUE(same(out, plain(m)));
    std::vector<double> totals(20, 0.0);
    for (int j = 1; j <= 3; ++j) {
        // Group 1 has tokens 1, 3 and 4, added in that order into row 1. Group 3 has token 2
        // alone, which lands two elements further on.
        totals[(j - 1) * 4] = (out.at(1, j + 2, 4) + out.at(3, j + 2, 4)) + out.at(4, j + 2, 4);
        totals[(j - 1) * 4 + 2] = out.at(2, j + 2, 4);
    }
    EXPECT_TRUE(sameBits(out.groupTotals, totals));
}

TEST(UpdateMemberships, SumsAddOneSummandAtATimeInOrder) {
    // S: (1e16 + 1) + 1 is not 1e16 + (1 + 1).
    MixCase s(1, 5, 1, 3, 1, 1, 1);
    s.token(1, 1, 1, 1, {0.0, 0.0, 1.0, 1.0, 1.0});
    for (int j = 1; j <= 3; ++j) s.E(1, j) = 0.0;
    s.e(1) = 0.0;
    s.L(1, 1, 1, 1) = 1e16;
    s.L(2, 1, 1, 1) = s.L(3, 1, 1, 1) = 1.0;
    const double S = (1e16 + 1.0) + 1.0;
    // Doubles near 1e16 are 2 apart, so adding 1 twice leaves 1e16 while adding 2 at once does
    // not. The assertion makes sure that the numbers can tell the two orders apart.
    ASSERT_NE(S, 1e16 + (1.0 + 1.0));
    EXPECT_TRUE(sameBits(run(s).memberships, {0.0, 0.0, 1e16 / S, 1.0 / S, 1.0 / S}));

    // A group total: (0.5 + x) + x is not 0.5 + (x + x) for x = 0.75 * 2^-54.
    const double x = 0.75 * std::ldexp(1.0, -54);
    MixCase g(3, 4, 1, 2, 1, 3, 1);
    // Doubles just above 0.5 are 2^-53 apart. x is less than half of that and is lost when added
    // alone, but x + x is more than half and would move the total up.
    for (std::int32_t i = 1; i <= 3; ++i) g.token(i, 1, 1, i, {0.0, 0.0, 0.5, 0.5});
    g.E(1, 1) = g.E(1, 2) = g.e(1) = 0.0;
    g.L(2, 1, 1, 1) = 1.0;
    g.L(1, 1, 1, 1) = 1.0;
    // Tokens 2 and 3 have S = x + 1, which rounds to 1, so their first membership is x itself.
    // Token 1 comes first with 0.5, and the total meets 0.5, x, x in that order.
    g.L(1, 1, 1, 2) = g.L(1, 1, 1, 3) = x;
    ASSERT_NE((0.5 + x) + x, 0.5 + (x + x));
    EXPECT_TRUE(sameBits(run(g).groupTotals, {(0.5 + x) + x, (0.5 + 1.0 / (x + 1.0)) + 1.0 / (x + 1.0)}));
}

// Two cases that differ only in the tables of unused components must give identical outputs, and
// none of them NaN.
TEST(UpdateMemberships, TablesOfComponentsNotInUseAreNotRead) {
    // K = 5: components 4, 5, 6 (inputs 4, 12, 8) are not in use.
    MixCase m(3, 5, 2, 3, 2, 2, 2, 0.5);
    // The fill is 0.5 and not NaN here, so a NaN in the outputs can only come from the tables
    // overwritten below.
    for (std::int32_t i = 1; i <= 3; ++i) m.token(i, 1 + i % 2, 1 + i / 2, 1 + i / 3, {1, 2, 0.25, 0.25, 0.5});
    MixCase other = m;
    for (int c : {4, 5, 6}) {
        std::fill(m.likelihoods[c - 1].begin(), m.likelihoods[c - 1].end(), NaN);
        std::fill(other.likelihoods[c - 1].begin(), other.likelihoods[c - 1].end(), 7.0);
    }
    const Outcome out = run(m);
    EXPECT_TRUE(same(out, run(other)));
    for (const auto* part : {&out.memberships, &out.groupTotals, &out.terms}) {
        EXPECT_TRUE(std::none_of(part->begin(), part->end(), [](double d) { return std::isnan(d); }));
    }
    // K = 3: only component 1; a colKey that no pair table could hold is never used.
    MixCase one(2, 3, 1, 1, 1, 2, 1, 0.5);
    // Component 1 uses the profile table, so the extreme column keys index nothing. A single
    // component is divided by itself, which makes each new membership 1.
    one.token(1, 1, INT32_MIN, 1, {1, 2, 1});
    one.token(2, 1, INT32_MAX, 2, {3, 4, 1});
    EXPECT_TRUE(sameBits(run(one).memberships, {1, 3, 2, 4, 1, 1}));
}

TEST(UpdateMemberships, DegenerateValuesFollowIeee) {
    struct Expect {
        const char* what;
        std::function<void(MixCase&)> change;
        std::vector<double> memberships;  // columns 3 and 4
        std::vector<double> terms;
    };
    const double log3 = std::log(3.0), log2 = std::log(2.0);
    auto set = [](double old1, double old2, double l1, double l2, double e1 = 0.0, double e2 = 0.0) {
        return [=](MixCase& m) {
            m.oldAt(1, 3) = old1;
            m.oldAt(1, 4) = old2;
            m.L(1, 2, 2, 2) = l1;
            m.L(2, 2, 2, 2) = l2;
            m.E(2, 1) = e1;
            m.E(2, 2) = e2;
        };
    };
    const std::vector<Expect> cases = {
        {"old 0: entropy NaN", set(0.0, 1.0, 1, 3), {0.25, 0.75}, {0.0, log3, NaN}},
        {"old negative: entropy NaN", set(-0.5, 1.5, 1, 3), {0.25, 0.75}, {0.0, 1.5 * log3, NaN}},
        {"one likelihood 0", set(0.5, 0.5, 0, 3), {0.0, 1.0}, {0.0, -Inf, log2}},
        {"every likelihood 0", set(0.5, 0.5, 0, 0), {NaN, NaN}, {0.0, -Inf, log2}},
        {"every likelihood 0, an old 0", set(0.0, 1.0, 0, 0), {NaN, NaN}, {0.0, NaN, NaN}},
        {"exponential overflows", set(0.5, 0.5, 1, 3, 800.0), {NaN, 0.0}, {400.0, 0.5 * log3, log2}},
        {"every exponential underflows", set(0.5, 0.5, 1, 3, -800.0, -800.0), {NaN, NaN}, {-800.0, 0.5 * log3, log2}},
        {"negative likelihood", set(0.5, 0.5, -1, 3), {-0.5, 1.5}, {0.0, NaN, log2}},
    };
    for (const Expect& c : cases) {
        MixCase m = workedCase();
        c.change(m);
        const Outcome out = run(m);
        EXPECT_TRUE(sameBits(out.memberships, {7.0, -8.0, c.memberships[0], c.memberships[1]})) << c.what;
        EXPECT_TRUE(sameBits(out.groupTotals, {0.0, c.memberships[0], 0.0, c.memberships[1], 0.0, 0.0})) << c.what;
        EXPECT_TRUE(sameBits(out.terms, c.terms)) << c.what;
        EXPECT_TRUE(same(out, plain(m))) << c.what;
    }
    // S = 0: log 0 and 0 / 0 in the group sums.
    MixCase m = workedCase();
    m.L(1, 2, 2, 2) = m.L(2, 2, 2, 2) = 0.0;
    const Outcome out = run(m);
    EXPECT_TRUE(sameBits(out.groupLogLikelihood, {0.0, -Inf}));
    EXPECT_TRUE(sameBits(out.groupGradient, {0.0, NaN, 0.0, NaN}));
    EXPECT_TRUE(sameBits(out.groupCurvature, {0.0, NaN, 0.0, NaN, 0.0, NaN}));
}

TEST(UpdateMemberships, NoTokensAndKTwo) {
    const Outcome none = run(MixCase(0, 8, 3, 7, 2, 2, 2));
    EXPECT_TRUE(none.memberships.empty());
    EXPECT_TRUE(sameBits(none.groupTotals, std::vector<double>(21, 0.0)));
    EXPECT_TRUE(sameBits(none.terms, {0.0, 0.0, 0.0}));
    EXPECT_TRUE(sameBits(none.state, stateOf({})));
    EXPECT_TRUE(sameBits(none.groupLogLikelihood, std::vector<double>(3, 0.0)));
    EXPECT_TRUE(sameBits(none.groupGradient, std::vector<double>(18, 0.0)));
    EXPECT_TRUE(sameBits(none.groupCurvature, std::vector<double>(63, 0.0)));

    // K = 2: no key is used, whatever it holds.
    MixCase two(2, 2, 1, 2, 1, 1, 1);
    two.token(1, -4, 0, 99, {1.5, NaN});
    two.token(2, 99, -1, 0, {-0.0, Inf});
    const Outcome out = run(two);
    EXPECT_TRUE(sameBits(out.memberships, two.old));
    EXPECT_TRUE(sameBits(out.groupTotals, {0.0, 0.0}));
    EXPECT_TRUE(sameBits(out.terms, {0.0, 0.0, 0.0}));
    EXPECT_TRUE(sameBits(out.state, stateOf({})));
    EXPECT_TRUE(sameBits(out.groupLogLikelihood, {0.0}));
    EXPECT_TRUE(out.groupGradient.empty() && out.groupCurvature.empty());
}

namespace {

// The sizes set how many tokens share a key on average. sorted refers to the group keys only.
struct Shape {
    const char* what;
    std::int32_t n, v, r, p;
    bool sorted;
};

// Random tables; with `degenerate`, also zero and negative memberships and
// likelihoods, exponentials that overflow or underflow, and NaN.
MixCase randomCase(const Shape& shape, std::int32_t k, bool degenerate, std::mt19937& rng) {
    // The values drawn may differ between standard libraries. That does no harm, since plain works
    // out the expected results from the same tables.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 2.0);
    // Gives a 1-based key in 1..limit; limit must be positive.
    auto pick = [&](std::int32_t limit) { return std::int32_t(1 + rng() % std::uint32_t(limit)); };
    // Without degenerate the && stops before a number is drawn, so ordinary cases use up no random
    // numbers here.
    auto odd = [&](double probability) { return degenerate && unit(rng) < probability; };
    const std::int32_t pairCols = 5;
    // W = k + 1 is three columns more than the k - 2 components, so there are always spare totals
    // to check.
    MixCase m(shape.n, k, shape.v, k + 1, shape.r, shape.p, pairCols);
    std::vector<std::int32_t> groups(shape.n);
    // A group key indexes both the weights, with v rows, and the pair tables, with r rows, so it
    // must fit the smaller: 7 for v = 9 and r = 7.
    for (auto& g : groups) g = pick(std::min(shape.v, shape.r));
    if (shape.sorted) std::sort(groups.begin(), groups.end());
    for (std::int32_t i = 1; i <= shape.n; ++i) {
        std::vector<double> old;
        for (int c = 0; c < k; ++c) {
            double value = unit(rng);
            // The later replacements act on the earlier ones, so a zero may also become -0.0 when
            // negated.
            if (odd(0.08)) value = 0.0;
            if (odd(0.04)) value = -value;
            if (odd(0.02)) value = -0.0;
            old.push_back(value);
        }
        m.token(i, groups[i - 1], pick(pairCols), pick(shape.p), old);
    }
    for (auto& value : m.logWeights) {
        value = normal(rng);
        // The exponential of a double overflows above about 709.8 and is 0 below about -745, so
        // 800 and -800 lie beyond both ends.
        if (odd(0.04)) value = unit(rng) < 0.5 ? 800.0 : -800.0;
        if (odd(0.01)) value = -Inf;
    }
    // Against an ordinary weight, 900 brings the exponential down to 0 for each component of the
    // group, so finite likelihoods give S = 0 and memberships of 0 / 0.
    for (auto& value : m.logNormalisers) value = odd(0.03) ? 900.0 : normal(rng);
    for (auto& table : m.likelihoods) {
        for (auto& value : table) {
            value = 2.0 * unit(rng);
            if (odd(0.08)) value = 0.0;
            if (odd(0.03)) value = -value;
            // Two such values already add up to more than the largest double, so S can overflow
            // with ordinary exponentials.
            if (odd(0.02)) value = 1e308;
            if (odd(0.01)) value = NaN;
        }
    }
    return m;
}

}  // namespace

TEST(UpdateMemberships, MatchesThePlainEvaluationToTheBit) {
    // Tables of per-key values are kept with more than two tokens per key;
    // otherwise the last key's values are. Every mix of the two is covered,
    // and blocks of tokens end inside and at the end of the table.
    const std::vector<Shape> shapes = {
        {"sorted, few groups, few profiles", 400, 9, 12, 13, true},
        {"unsorted, few groups, few profiles", 400, 9, 7, 13, false},
        {"unsorted, few groups, many profiles", 400, 9, 9, 1000, false},
        {"sorted, many groups, few tokens", 30, 500, 500, 500, true},
        {"unsorted, many groups, few tokens", 30, 500, 600, 500, false},
        {"unsorted, many groups, few profiles", 30, 500, 500, 4, false},
        {"as many tokens as groups and profiles", 50, 50, 50, 50, false},
        {"two tokens per group, a few more per profile", 128, 64, 64, 63, false},
        {"one group", 60, 1, 1, 3, false},
    };
    std::mt19937 rng(2024);
    for (const Shape& shape : shapes) {
        for (std::int32_t k = 2; k <= 8; ++k) {
            for (bool degenerate : {false, true}) {
                const MixCase m = randomCase(shape, k, degenerate, rng);
                const std::string what =
                    std::string(shape.what) + ", K = " + std::to_string(k) + (degenerate ? ", degenerate values" : "");
                const Outcome out = run(m);
                EXPECT_TRUE(same(out, plain(m))) << what;
                // Without the state and the group sums asked for, the other outputs are the same.
                EXPECT_TRUE(same(run(m, false, 0), out)) << what << ", no state, no group sums";
            }
        }
    }
}

// Each set of group sums, the others left out, gives the same bits, and
// every other output the same bits as without any.
TEST(UpdateMemberships, GroupSumsAskedForInAnySetLeaveTheOtherOutputsAlone) {
    std::mt19937 rng(7);
    for (std::int32_t k : {3, 8}) {
        const MixCase m = randomCase({"", 300, 5, 5, 7, false}, k, true, rng);
        const Outcome expected = plain(m);
        for (int sums = 0; sums <= everyGroupSum; ++sums) {
            const Outcome out = run(m, true, sums);
            EXPECT_TRUE(same(out, expected)) << "K = " << k << ", sums " << sums;
        }
    }
}

// Without the terms and their state, no log of an old membership is taken,
// and the other outputs, on any number of threads, are the same bits: the
// terms' outputs are left as they came.
TEST(UpdateMemberships, WithoutTheTermsTheOtherOutputsAreTheSame) {
    std::mt19937 rng(11);
    for (std::int32_t k : {3, 8}) {
        const MixCase m = randomCase({"", 3000, 20, 20, 50, true}, k, true, rng);
        const Outcome expected = plain(m);
        for (const char* threads : {"1", "4"}) {
            ScopedEnv count("MEXKERNELS_NUM_THREADS", threads), cut("MEXKERNELS_TEST_GRAIN", "300");
            for (int sums : {0, everyGroupSum}) {
                Outcome out = run(m, false, sums, false);
                EXPECT_TRUE((out.terms == std::vector<double>{-1.0, -2.0, -3.0})) << "K = " << k;
                out.terms = expected.terms;
                EXPECT_TRUE(same(out, expected)) << "K = " << k << ", " << threads << " threads, sums " << sums;
            }
        }
    }
}

TEST(UpdateMemberships, TotalsOfManyGroupsAddedByChunksOfGroupsMatchThePlainEvaluation) {
    // Too many groups for the chunks' tails to add their totals: chunks of
    // groups add them after the tokens, here uneven and on several threads.
    ScopedEnv threads("MEXKERNELS_NUM_THREADS", "4"), grain("MEXKERNELS_TEST_GRAIN", "5000");
    std::mt19937 rng(17);
    for (bool sorted : {true, false}) {
        for (std::int32_t k : {3, 8}) {
            // 3000 tokens touch at most 3000 of the 140000 rows, so nearly all totals must be set
            // to zero without a token to do it.
            const MixCase m = randomCase({"many groups", 3000, 140000, 140000, 40, sorted}, k, true, rng);
            EXPECT_TRUE(same(run(m), plain(m))) << "K = " << k << (sorted ? ", sorted" : "");
        }
    }
}

// The objective's state is summed per worker and merged, the group sums
// added in the chunks' tails: every thread count and every cut of the
// tokens into chunks gives the same state and sums.
TEST(UpdateMemberships, ObjectiveStateAndGroupSumsAreTheSameOnAnyThreadsAndChunks) {
    std::mt19937 rng(31);
    for (std::int32_t k : {3, 8}) {
        for (bool degenerate : {false, true}) {
            // Sorted, runs of a group cross the chunks' ends.
            const MixCase m = randomCase({"", 9000, 40, 40, 300, degenerate}, k, degenerate, rng);
            const Outcome expected = plain(m);
            for (const char* threads : {"1", "3", "8"}) {
                for (const char* grain : {static_cast<const char*>(nullptr), "7", "300"}) {
                    ScopedEnv count("MEXKERNELS_NUM_THREADS", threads), cut("MEXKERNELS_TEST_GRAIN", grain);
                    EXPECT_TRUE(same(run(m), expected))
                        << "K = " << k << ", " << threads << " threads, grain " << (grain ? grain : "none")
                        << (degenerate ? ", degenerate values" : "");
                }
            }
        }
    }
}

// MEXKERNELS_MATH picks the exp and log at each call: the C library's unless
// it says correctlyRounded; the rest of the arithmetic is the same.
TEST(UpdateMemberships, MathSettingPicksTheFunctionsAtEachCall) {
    // K starts at 3 because no exponential or log is taken for K = 2.
    std::mt19937 rng(99);
    for (std::int32_t k = 3; k <= 8; ++k) {
        for (bool degenerate : {false, true}) {
            const MixCase m = randomCase({"", 400, 9, 12, 13, false}, k, degenerate, rng);
            // The value is matched with its case: the all-lowercase spelling must leave the C
            // library's functions in place.
            for (const char* value : {static_cast<const char*>(nullptr), "system", "correctlyrounded", ""}) {
                ScopedEnv math("MEXKERNELS_MATH", value);
                EXPECT_TRUE(same(run(m), plain(m))) << "K = " << k << ", " << (value ? value : "unset");
            }
            // The same tables are run again under the other setting, so the setting alone accounts
            // for a change in the outputs.
            ScopedEnv math("MEXKERNELS_MATH", "correctlyRounded");
            EXPECT_TRUE(same(run(m), plain<frame::math::CorrectlyRounded>(m))) << "K = " << k;
        }
    }
}

// An exponential and a log that the C library rounds the other way: the
// memberships and the entropy term show which functions ran.
TEST(UpdateMemberships, CorrectlyRoundedExpAndLogReachTheOutputs) {
    MixCase m = workedCase();
    // The second old membership is 1, whose log is 0, so the entropy term rests on the log of the
    // first one alone.
    m.token(1, 2, 2, 2, {7.0, -8.0, 0x1.da537a7e3fb77p-1, 1.0});
    // The normaliser is 0 and the first likelihood 1, so the exponential of exactly this number
    // becomes u for component 1.
    m.E(2, 1) = -0x1.d12d72568db2p+0;
    // This run has to come before the setting is made, and it needs an environment that does not
    // already ask for correctlyRounded.
    const Outcome system = run(m);
    ScopedEnv math("MEXKERNELS_MATH", "correctlyRounded");
    const Outcome ours = run(m);
    EXPECT_TRUE(same(ours, plain<frame::math::CorrectlyRounded>(m)));
    // This and the next check hold only with a C library whose results for these two arguments
    // differ from the correctly rounded ones.
    EXPECT_FALSE(sameBits(ours.memberships, system.memberships));
    EXPECT_NE(ours.terms[2], system.terms[2]);
}
