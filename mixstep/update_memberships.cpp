#include "frame/exact_fp.h"

#include "mixstep/update_memberships.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "frame/tables.h"

namespace mixstep {

namespace {

using frame::elementOffset;

// Tokens between asking for a token's table entries and using them.
constexpr std::int32_t lookahead = 16;
// Tokens per block (see updateTokens).
constexpr std::int32_t blockSize = 64;

// GCC takes a function whose only effect is a prefetch for one with no
// effect and drops the calls; forced inline, the prefetches stay.
#if defined(__GNUC__)
#define PREFETCHING __attribute__((always_inline))
#else
#define PREFETCHING
#endif

// Asks for a cache line ahead of its use; no result depends on it.
PREFETCHING inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// a(g, k) = E(g, k) - e(g) and its exponential, for components 1..C of a group.
template <int C>
struct Proportions {
    double a[C];
    double expA[C];
};

template <int C>
struct GroupSource {
    using Slot = Proportions<C>;
    const double* logWeights;
    const double* logNormalisers;
    std::int32_t v;

    void fill(Slot& slot, std::int32_t g) const {
        const double e = logNormalisers[g - 1];
        for (int k = 0; k < C; ++k) {
            slot.a[k] = logWeights[elementOffset(g, k + 1, v)] - e;
            slot.expA[k] = std::exp(slot.a[k]);
        }
    }
    PREFETCHING void prefetch(std::int32_t g) const {
        for (int k = 0; k < C; ++k) mixstep::prefetch(&logWeights[elementOffset(g, k + 1, v)]);
        mixstep::prefetch(&logNormalisers[g - 1]);
    }
};

// Components 1, 3, 5 of a profile row: the likelihood and its log.
template <int C>
struct ProfileLikelihoods {
    static constexpr int count = (C + 1) / 2;
    double value[count];
    double logValue[count];
};

template <int C>
struct ProfileSource {
    using Slot = ProfileLikelihoods<C>;
    const double* const* likelihoods;  // component order
    std::int32_t p;

    void fill(Slot& slot, std::int32_t z) const {
        for (int j = 0; j < Slot::count; ++j) {
            slot.value[j] = likelihoods[2 * j][elementOffset(z, 4, p)];
            slot.logValue[j] = std::log(slot.value[j]);
        }
    }
    PREFETCHING void prefetch(std::int32_t z) const {
        for (int j = 0; j < Slot::count; ++j) mixstep::prefetch(&likelihoods[2 * j][elementOffset(z, 4, p)]);
    }
};

// Values that depend on one key alone (a group, a profile row). With more
// than two tokens per key, each key's values are computed at most once, into
// a lazily filled table; otherwise, where a fresh table would cost more than
// it saves, the last key's values are kept, which is once per run of equal
// keys. Either way never more often than once per token.
template <class Source>
class PerKey {
    using Slot = typename Source::Slot;
    // A key's values and their mark share a cache line (two for the largest).
    struct alignas(64) Entry {
        Slot slot;
        bool filled;
    };

public:
    PerKey(const Source& source, std::int32_t keys, std::int32_t tokens) : source_(source) {
        if (tokens > 2 * std::int64_t{keys}) {
            table_.reset(new Entry[std::size_t(keys)]);
            for (std::int32_t key = 0; key < keys; ++key) table_[key].filled = false;
        }
    }

    PREFETCHING void prefetch(std::int32_t key) const {
        if (!table_) return source_.prefetch(key);
        const char* entry = reinterpret_cast<const char*>(&table_[key - 1]);
        for (std::size_t line = 0; line < sizeof(Entry); line += 64) mixstep::prefetch(entry + line);
    }

    const Slot& operator()(std::int32_t key) {
        if (table_) {
            Entry& entry = table_[key - 1];
            if (!entry.filled) {
                source_.fill(entry.slot, key);
                entry.filled = true;
            }
            return entry.slot;
        }
        if (key != lastKey_) {
            source_.fill(recent_, key);
            lastKey_ = key;
        }
        return recent_;
    }

private:
    Source source_;
    std::unique_ptr<Entry[]> table_;
    Slot recent_{};
    std::int32_t lastKey_ = 0;  // keys start at 1
};

// Tokens go in blocks: first every token's memberships and group totals, then
// the logs the terms need, one column at a time, then the terms in token and
// component order. Every value is computed as one token at a time would, and
// every sum takes its summands in the same order; the split lets the logs run
// back to back and the table lookups be fetched ahead.
template <int C>
void updateTokens(const Arguments& args) {
    const std::int32_t n = args.n, v = args.v, r = args.r;
    PerKey<GroupSource<C>> groups({args.logWeights, args.logNormalisers, v}, v, n);
    PerKey<ProfileSource<C>> profiles({args.likelihoods, args.p}, args.p, n);

    auto prefetchToken = [&](std::int32_t i) PREFETCHING {
        const std::int32_t g = args.tokenKeys[elementOffset(i, 1, n)];
        groups.prefetch(g);
        profiles.prefetch(args.profileKeys[elementOffset(i, 3, n)]);
        if (C >= 2) {
            const std::int32_t pair = frame::pairIndex(g, args.tokenKeys[elementOffset(i, 2, n)], r);
            for (int k = 1; k < C; k += 2) prefetch(&args.likelihoods[k][pair]);
        }
    };

    // Per token of a block: a(g, k); log L(k), holding L(k) for pair
    // components until the log pass; log old(i, k + 2).
    double a[C][blockSize], logL[C][blockSize], logOld[C][blockSize];
    double logProportion = +0.0, logLikelihood = +0.0, entropy = +0.0;
    for (std::int32_t first = 1; first <= n; first += blockSize) {
        const std::int32_t count = std::min(blockSize, n - first + 1);
        for (std::int32_t j = 0; j < count; ++j) {
            const std::int32_t i = first + j;
            if (i + lookahead <= n) prefetchToken(i + lookahead);
            const std::int32_t g = args.tokenKeys[elementOffset(i, 1, n)];
            const Proportions<C>& group = groups(g);
            const ProfileLikelihoods<C>& profile = profiles(args.profileKeys[elementOffset(i, 3, n)]);
            const std::int32_t pair = C >= 2 ? frame::pairIndex(g, args.tokenKeys[elementOffset(i, 2, n)], r) : 0;

            double u[C];
            double total = +0.0;
            for (int k = 0; k < C; ++k) {
                const double likelihood = k % 2 == 0 ? profile.value[k / 2] : args.likelihoods[k][pair];
                u[k] = group.expA[k] * likelihood;
                total = total + u[k];
                a[k][j] = group.a[k];
                logL[k][j] = k % 2 == 0 ? profile.logValue[k / 2] : likelihood;
            }
            for (int k = 0; k < C; ++k) {
                const double membership = u[k] / total;
                args.memberships[elementOffset(i, k + 3, n)] = membership;
                double& groupTotal = args.groupTotals[elementOffset(g, k + 1, v)];
                groupTotal = groupTotal + membership;
            }
        }

        for (int k = 0; k < C; ++k) {
            const double* old = args.oldMemberships + elementOffset(first, k + 3, n);
            if (k % 2 == 1) {
                for (std::int32_t j = 0; j < count; ++j) logL[k][j] = std::log(logL[k][j]);
            }
            for (std::int32_t j = 0; j < count; ++j) logOld[k][j] = std::log(old[j]);
        }

        for (std::int32_t j = 0; j < count; ++j) {
            for (int k = 0; k < C; ++k) {
                const double old = args.oldMemberships[elementOffset(first + j, k + 3, n)];
                logLikelihood = logLikelihood + logL[k][j] * old;
                logProportion = logProportion + a[k][j] * old;
                entropy = entropy - logOld[k][j] * old;
            }
        }
    }
    *args.logProportionTerm = logProportion;
    *args.logLikelihoodTerm = logLikelihood;
    *args.entropyTerm = entropy;
}

}  // namespace

frame::Fault updateMemberships(const Arguments& a) {
    // Columns 1 and 2 are carried; column-major, they are the first 2n elements.
    // Empty arrays may come without data: nothing is copied from or to them.
    const std::int64_t carried = 2 * std::int64_t{a.n};
    const std::int64_t groupElements = std::int64_t{a.v} * a.w;
    if (carried > 0) std::copy(a.oldMemberships, a.oldMemberships + carried, a.memberships);
    if (groupElements > 0) std::fill(a.groupTotals, a.groupTotals + groupElements, +0.0);
    *a.logProportionTerm = +0.0;
    *a.logLikelihoodTerm = +0.0;
    *a.entropyTerm = +0.0;
    // The per-key scratch is the only allocation; no exception leaves the routine.
    try {
        switch (a.k - 2) {
        case 1: updateTokens<1>(a); break;
        case 2: updateTokens<2>(a); break;
        case 3: updateTokens<3>(a); break;
        case 4: updateTokens<4>(a); break;
        case 5: updateTokens<5>(a); break;
        case 6: updateTokens<6>(a); break;
        default: break;  // k = 2: nothing but the carried columns
        }
    } catch (const std::bad_alloc&) {
        return frame::makeFault("outOfMemory", "no memory for the scratch of %s and %s",
                                frame::counted(a.v, "group", "groups").text,
                                frame::counted(a.p, "profile row", "profile rows").text);
    }
    return {};
}

}  // namespace mixstep
