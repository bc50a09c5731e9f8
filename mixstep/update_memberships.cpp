#include "frame/exact_fp.h"

#include "mixstep/update_memberships.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "frame/tables.h"

namespace mixstep {

namespace {

using frame::elementOffset;

// Values that depend on one key alone (a group, a profile row). With more
// tokens than keys each key's values are computed at most once, in a lazily
// filled table; otherwise the last key's are kept, which is once per run of
// equal keys. Either way never more often than once per token.
template <class Slot, class Fill>
class PerKey {
public:
    PerKey(std::int32_t keys, std::int32_t tokens, Fill fill) : fill_(fill) {
        if (tokens > keys) {
            slots_.reset(new Slot[std::size_t(keys)]);
            filled_.assign(std::size_t(keys), 0);
        }
    }

    const Slot& operator()(std::int32_t key) {
        if (slots_) {
            Slot& slot = slots_[key - 1];
            if (!filled_[key - 1]) {
                fill_(slot, key);
                filled_[key - 1] = 1;
            }
            return slot;
        }
        if (key != lastKey_) {
            fill_(recent_, key);
            lastKey_ = key;
        }
        return recent_;
    }

private:
    Fill fill_;
    std::unique_ptr<Slot[]> slots_;
    std::vector<unsigned char> filled_;
    Slot recent_{};
    std::int32_t lastKey_ = 0;  // keys start at 1
};

template <class Slot, class Fill>
PerKey<Slot, Fill> perKey(std::int32_t keys, std::int32_t tokens, Fill fill) {
    return PerKey<Slot, Fill>(keys, tokens, fill);
}

// a(g, k) = E(g, k) - e(g) and its exponential, for components 1..C.
template <int C>
struct Proportions {
    double a[C];
    double expA[C];
};

// Components 1, 3, 5: likelihoods from the profile row, and their logs.
template <int C>
struct ProfileLikelihoods {
    static constexpr int count = (C + 1) / 2;
    double value[count];
    double logValue[count];
};

template <int C>
void updateTokens(const Sizes& sizes, const Sources& in, const Results& out) {
    const std::int32_t n = sizes.n, v = sizes.v, r = sizes.r, p = sizes.p;
    auto proportions = perKey<Proportions<C>>(v, n, [&](Proportions<C>& slot, std::int32_t g) {
        const double e = in.logNormalisers[g - 1];
        for (int k = 0; k < C; ++k) {
            slot.a[k] = in.logWeights[elementOffset(g, k + 1, v)] - e;
            slot.expA[k] = std::exp(slot.a[k]);
        }
    });
    auto profiles = perKey<ProfileLikelihoods<C>>(p, n, [&](ProfileLikelihoods<C>& slot, std::int32_t z) {
        for (int j = 0; j < ProfileLikelihoods<C>::count; ++j) {
            slot.value[j] = in.likelihoods[2 * j][elementOffset(z, 4, p)];
            slot.logValue[j] = std::log(slot.value[j]);
        }
    });

    double logProportion = +0.0, logLikelihood = +0.0, entropy = +0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t g = in.tokenKeys[elementOffset(i, 1, n)];
        const Proportions<C>& group = proportions(g);
        const ProfileLikelihoods<C>& profile = profiles(in.profileKeys[elementOffset(i, 3, n)]);
        const std::int32_t pair = C >= 2 ? frame::pairIndex(g, in.tokenKeys[elementOffset(i, 2, n)], r) : 0;

        double likelihood[C];
        for (int k = 0; k < C; ++k) {
            likelihood[k] = k % 2 == 0 ? profile.value[k / 2] : in.likelihoods[k][pair];
        }
        double u[C];
        double total = +0.0;
        for (int k = 0; k < C; ++k) {
            u[k] = group.expA[k] * likelihood[k];
            total = total + u[k];
        }
        for (int k = 0; k < C; ++k) {
            const double membership = u[k] / total;
            out.memberships[elementOffset(i, k + 3, n)] = membership;
            double& groupTotal = out.groupTotals[elementOffset(g, k + 1, v)];
            groupTotal = groupTotal + membership;
            const double old = in.oldMemberships[elementOffset(i, k + 3, n)];
            const double logL = k % 2 == 0 ? profile.logValue[k / 2] : std::log(likelihood[k]);
            logLikelihood = logLikelihood + logL * old;
            logProportion = logProportion + group.a[k] * old;
            entropy = entropy - std::log(old) * old;
        }
    }
    *out.logProportionTerm = logProportion;
    *out.logLikelihoodTerm = logLikelihood;
    *out.entropyTerm = entropy;
}

}  // namespace

void updateMemberships(const Sizes& sizes, const Sources& sources, const Results& results) {
    // Columns 1 and 2 are carried; column-major, they are the first 2n elements.
    // Empty arrays may come without data: nothing is copied from or to them.
    const std::int64_t carried = 2 * std::int64_t{sizes.n};
    const std::int64_t groupElements = std::int64_t{sizes.v} * sizes.w;
    if (carried > 0) std::copy(sources.oldMemberships, sources.oldMemberships + carried, results.memberships);
    if (groupElements > 0) std::fill(results.groupTotals, results.groupTotals + groupElements, +0.0);
    *results.logProportionTerm = +0.0;
    *results.logLikelihoodTerm = +0.0;
    *results.entropyTerm = +0.0;
    switch (sizes.k - 2) {
    case 1: updateTokens<1>(sizes, sources, results); break;
    case 2: updateTokens<2>(sizes, sources, results); break;
    case 3: updateTokens<3>(sizes, sources, results); break;
    case 4: updateTokens<4>(sizes, sources, results); break;
    case 5: updateTokens<5>(sizes, sources, results); break;
    case 6: updateTokens<6>(sizes, sources, results); break;
    default: break;  // k = 2: nothing but the carried columns
    }
}

}  // namespace mixstep
