// One membership update of a mixture of up to six components over all tokens,
// with the three objective terms weighted by the memberships received.
#pragma once

#include <cstdint>

#include "frame/export.h"
#include "frame/fault.h"
#include "frame/stop.h"

namespace mixstep {

constexpr int maxComponents = 6;

struct Arguments {
    // n tokens, k membership columns (components in use: k - 2), v x w group
    // totals, r rows of the pair tables, p rows of the profile tables.
    std::int32_t n, k, v, w, r, p;
    const double* oldMemberships;     // n x k
    const std::int32_t* tokenKeys;    // n rows: groupKey, colKey
    const std::int32_t* profileKeys;  // n rows: profileKey in column 3
    const double* logWeights;         // E, v rows
    const double* logNormalisers;     // e, one per group
    // Component order. Odd components: profile tables (p rows, column 4 at
    // profileKey); even components: pair tables (r rows, at the pair index of
    // groupKey and colKey). Tables of components not in use are not read.
    const double* likelihoods[maxComponents];

    double* memberships;  // n x k
    double* groupTotals;  // v x w
    // Each null where not asked for: without any of the three and the exact
    // sum, the logs of likelihoods and old memberships are never taken.
    double* logProportionTerm;
    double* logLikelihoodTerm;
    double* entropyTerm;
    // Null, or frame::ExactSum::stateSize doubles: the exact sum's state of
    // every summand of the three terms (the entropy's negated), in any order.
    double* objectiveState = nullptr;
    // Null, or per group g (v rows) sums over its tokens, in token order, of
    // a token's S = sum_k exp(a(g, k)) L(k) and q(k) = L(k) / S: log S
    // (v x 1), q(k) (v x (k - 2)), and q(k) q(l) for k >= l (v x (k - 2)(k - 1)/2,
    // pair (k, l) in column-major order of the lower triangle).
    double* groupLogLikelihood = nullptr;
    double* groupGradient = nullptr;
    double* groupCurvature = nullptr;
    int threads = 0;              // the most threads to use; 0: frame::parallel::configuredThreads()
    frame::Stop* stop = nullptr;  // polled between chunks; null: the call runs to its end
};

// Sets every element of the results; they need not arrive zeroed. Tokens
// run on threads in chunks, with the same bits for any thread count: the
// terms and every group total take their summands in token order. The
// caller keeps 2 <= k <= 8, w >= k - 2 and every key inside the tables it
// addresses (see checkInputs). Scratch: one or two cache lines per group and
// one per profile row, and only where there are more than twice as many
// tokens, and some 150 KB of summands (two such per thread on several),
// with objectiveState one exact sum per thread besides, with the group sums
// up to 230 KB of each token's values per thread; the one fault is
// running out of memory for it. Once the stop says stop, the routine
// returns within a chunk, its results unfinished.
KERNELS_EXPORT frame::Fault updateMemberships(const Arguments& arguments);

}  // namespace mixstep
