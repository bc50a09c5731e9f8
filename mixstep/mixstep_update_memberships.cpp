#include "frame/exact_fp.h"

#include "mixstep/mixstep_update_memberships.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "crmath/math_setting.h"
#include "frame/exact_sum.h"
#include "frame/tables.h"
#include "parallel/parallel.h"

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

template <int C, class Math>
struct GroupSource {
    using Slot = Proportions<C>;
    const double* logWeights;
    const double* logNormalisers;
    std::int32_t v;

    void fill(Slot& slot, std::int32_t g) const {
        const double e = logNormalisers[g - 1];
        for (int k = 0; k < C; ++k) {
            slot.a[k] = logWeights[elementOffset(g, k + 1, v)] - e;
            slot.expA[k] = Math::exp(slot.a[k]);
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

template <int C, class Math>
struct ProfileSource {
    using Slot = ProfileLikelihoods<C>;
    const double* const* likelihoods;  // component order
    std::int32_t p;

    void fill(Slot& slot, std::int32_t z) const {
        for (int j = 0; j < Slot::count; ++j) {
            slot.value[j] = likelihoods[2 * j][elementOffset(z, 4, p)];
            slot.logValue[j] = Math::log(slot.value[j]);
        }
    }
    PREFETCHING void prefetch(std::int32_t z) const {
        for (int j = 0; j < Slot::count; ++j) mixstep::prefetch(&likelihoods[2 * j][elementOffset(z, 4, p)]);
    }
};

// Values that depend on one key alone (a group, a profile row). With more
// than two tokens per key, each key's values are computed at most once, into
// a table that the workers of a call share and fill as they meet its keys;
// otherwise, where a fresh table would cost more than it saves, each worker
// keeps its last key's values, which is once per run of equal keys. Either
// way never more often than once per token and chunk.
template <class Source>
class PerKeyTable {
public:
    using Slot = typename Source::Slot;
    // A key's values and their state share a cache line (two for the largest).
    struct alignas(64) Entry {
        Slot slot;
        std::atomic<std::uint8_t> state;  // empty, filling or filled
    };
    static constexpr std::uint8_t empty = 0, filling = 1, filled = 2;

    PerKeyTable(std::int32_t keys, std::int32_t tokens, int threads, frame::Stop* stop) {
        if (tokens <= 2 * std::int64_t{keys}) return;
        table_.reset(new Entry[std::size_t(keys)]);
        const frame::parallel::Plan plan = frame::parallel::plan({keys, 1.0}, threads, stop);
        frame::parallel::forEachChunk(plan, [&](std::int64_t chunk, int) {
            for (std::int64_t key = plan.split.begin(chunk); key < plan.split.end(chunk); ++key) {
                table_[key].state.store(empty, std::memory_order_relaxed);
            }
        });
    }
    Entry* entries() const { return table_.get(); }

private:
    std::unique_ptr<Entry[]> table_;
};

// One worker's lookups of per-key values.
template <class Source>
class PerKey {
    using Table = PerKeyTable<Source>;
    using Slot = typename Table::Slot;

public:
    PerKey(const Source& source, const Table& table) : source_(source), table_(table.entries()) {}

    PREFETCHING void prefetch(std::int32_t key) const {
        if (!table_) return source_.prefetch(key);
        const char* entry = reinterpret_cast<const char*>(&table_[key - 1]);
        for (std::size_t line = 0; line < sizeof(typename Table::Entry); line += 64) mixstep::prefetch(entry + line);
    }

    const Slot& operator()(std::int32_t key) {
        if (table_) {
            auto& entry = table_[key - 1];
            std::uint8_t state = entry.state.load(std::memory_order_acquire);
            if (state == Table::filled) return entry.slot;
            if (state == Table::empty &&
                entry.state.compare_exchange_strong(state, Table::filling, std::memory_order_acquire)) {
                source_.fill(entry.slot, key);
                entry.state.store(Table::filled, std::memory_order_release);
                return entry.slot;
            }
            // Another worker is filling it: the same values, computed here.
            lastKey_ = 0;
            source_.fill(recent_, key);
            return recent_;
        }
        if (key != lastKey_) {
            source_.fill(recent_, key);
            lastKey_ = key;
        }
        return recent_;
    }

private:
    Source source_;
    typename Table::Entry* table_;
    Slot recent_{};
    std::int32_t lastKey_ = 0;  // keys start at 1
};

// Chunks of tokens. Each chunk ends with the terms' summands of its tokens
// in its worker's scratch, which the chunk's tail adds in token and component
// order, on one thread as on many: every sum has one place in the code, so
// that even the NaN it returns from two NaNs (the compiler may take an
// addition's operands either way round) is the same for every thread count.
constexpr std::int32_t tokensPerChunk = 16 * blockSize;

// What each token costs on one thread, roughly, with C components.
constexpr double nanosecondsPerComponent = 20.0;

// The one place where group totals take their summands: the memberships of
// tokens begin + 1 .. end whose group lies in first .. first + rows - 1, added
// in token order to totals, a table of `rows` rows whose row 1 is group
// `first`. Out of line, so that both ways of adding them below run the same
// instructions (even the NaN of two NaNs).
template <int C>
[[gnu::noinline]] void addToGroupTotals(const Arguments& a, std::int32_t begin, std::int32_t end, std::int32_t first,
                                        std::int32_t rows, double* totals) {
    // A run of tokens of one group adds into registers, not through memory.
    for (std::int32_t i = begin + 1; i <= end;) {
        const std::int32_t key = a.tokenKeys[elementOffset(i, 1, a.n)];
        const std::uint32_t row = std::uint32_t(key - first);
        if (row >= std::uint32_t(rows)) {
            ++i;
            continue;
        }
        double run[C];
        for (int k = 0; k < C; ++k) run[k] = totals[std::int64_t{k} * rows + row];
        do {
            for (int k = 0; k < C; ++k) run[k] = run[k] + a.memberships[elementOffset(i, k + 3, a.n)];
            ++i;
        } while (i <= end && a.tokenKeys[elementOffset(i, 1, a.n)] == key);
        for (int k = 0; k < C; ++k) totals[std::int64_t{k} * rows + row] = run[k];
    }
}

// Group totals of at most this many elements are added by the chunks' tails,
// in token order, where they stay in cache; larger ones after the tokens, by
// chunks of groups on threads, each scanning every token.
constexpr std::int64_t totalsInTails = std::int64_t{1} << 17;

// The three terms, as running sums.
struct Terms {
    double logLikelihood = +0.0, logProportion = +0.0, entropy = +0.0;
};

// The per-group sums a call may ask for, as bits; each token's values for
// them, in this order: log S, q(1..C), q(k) q(l) for the pairs k >= l in
// column-major order of the lower triangle.
enum : int { logLikelihoodSum = 1, gradientSum = 2, curvatureSum = 4, everySum = 7 };

constexpr int valuesPerToken(int c, int parts) {
    return (parts & logLikelihoodSum ? 1 : 0) + (parts & gradientSum ? c : 0) +
           (parts & curvatureSum ? c * (c + 1) / 2 : 0);
}

// The one place where the group sums take their summands: the values of
// tokens begin + 1 .. end (m values a token, the first token's first in
// `values`) added in token order into element g of column m, for the
// token's group g. A run of tokens of one group adds into registers.
template <int M>
[[gnu::noinline]] void addToGroupSums(const std::int32_t* groupKeys, std::int32_t begin, std::int32_t end,
                                      const double* values, double* const* columns) {
    for (std::int32_t i = begin + 1; i <= end;) {
        const std::int32_t key = groupKeys[i - 1];
        double run[M];
        for (int m = 0; m < M; ++m) run[m] = columns[m][key - 1];
        do {
            const double* token = values + std::int64_t{i - begin - 1} * M;
            for (int m = 0; m < M; ++m) run[m] = run[m] + token[m];
            ++i;
        } while (i <= end && groupKeys[i - 1] == key);
        for (int m = 0; m < M; ++m) columns[m][key - 1] = run[m];
    }
}

// The group sums asked for: each chunk's body stores its tokens' values in
// its worker's scratch, and the chunk's tail adds them, in chunk order, into
// the outputs, which start at zero.
template <int C>
class GroupSums {
public:
    GroupSums(const Arguments& a, int threads)
        : parts_((a.groupLogLikelihood ? logLikelihoodSum : 0) | (a.groupGradient ? gradientSum : 0) |
                 (a.groupCurvature ? curvatureSum : 0)),
          count_(valuesPerToken(C, parts_)),
          values_(parts_ ? new double[std::size_t(threads) * tokensPerChunk * std::size_t(count_)] : nullptr) {
        int m = 0;
        if (a.groupLogLikelihood) columns_[m++] = a.groupLogLikelihood;
        for (int k = 0; a.groupGradient && k < C; ++k) columns_[m++] = a.groupGradient + std::int64_t{k} * a.v;
        for (int j = 0; a.groupCurvature && j < valuesPerToken(C, curvatureSum); ++j) {
            columns_[m++] = a.groupCurvature + std::int64_t{j} * a.v;
        }
    }
    bool any() const { return parts_ != 0; }

    void start(const Arguments& a) const {
        const std::int64_t v = a.v;
        if (a.groupLogLikelihood) frame::parallel::fillZeros(a.groupLogLikelihood, v, a.threads, a.stop);
        if (a.groupGradient) frame::parallel::fillZeros(a.groupGradient, v * C, a.threads, a.stop);
        if (a.groupCurvature) {
            frame::parallel::fillZeros(a.groupCurvature, v * valuesPerToken(C, curvatureSum), a.threads, a.stop);
        }
    }

    // The values of `count` tokens of a block, from their S and L(k), the
    // first being the chunk's token `offset` + 1.
    template <class Math>
    void store(int worker, std::int32_t offset, std::int32_t count, const double* sums,
               const double (*likelihoods)[blockSize]) {
        double logSums[blockSize];
        if (parts_ & logLikelihoodSum) Math::logBlock(sums, logSums, count);
        double* value = of(worker) + std::int64_t{offset} * count_;
        for (std::int32_t j = 0; j < count; ++j) {
            double q[C];
            for (int k = 0; k < C; ++k) q[k] = likelihoods[k][j] / sums[j];
            if (parts_ & logLikelihoodSum) *value++ = logSums[j];
            if (parts_ & gradientSum) {
                for (int k = 0; k < C; ++k) *value++ = q[k];
            }
            if (parts_ & curvatureSum) {
                for (int l = 0; l < C; ++l) {
                    for (int k = l; k < C; ++k) *value++ = q[k] * q[l];
                }
            }
        }
    }

    // The values of tokens begin + 1 .. end, stored by worker's last body.
    void add(int worker, const std::int32_t* groupKeys, std::int32_t begin, std::int32_t end) const {
        const double* values = of(worker);
        switch (parts_) {
        case 1: return addToGroupSums<valuesPerToken(C, 1)>(groupKeys, begin, end, values, columns_);
        case 2: return addToGroupSums<valuesPerToken(C, 2)>(groupKeys, begin, end, values, columns_);
        case 3: return addToGroupSums<valuesPerToken(C, 3)>(groupKeys, begin, end, values, columns_);
        case 4: return addToGroupSums<valuesPerToken(C, 4)>(groupKeys, begin, end, values, columns_);
        case 5: return addToGroupSums<valuesPerToken(C, 5)>(groupKeys, begin, end, values, columns_);
        case 6: return addToGroupSums<valuesPerToken(C, 6)>(groupKeys, begin, end, values, columns_);
        case 7: return addToGroupSums<valuesPerToken(C, 7)>(groupKeys, begin, end, values, columns_);
        default: return;
        }
    }

private:
    double* of(int worker) const { return values_.get() + std::int64_t{worker} * tokensPerChunk * count_; }

    const int parts_, count_;
    double* columns_[valuesPerToken(C, everySum)] = {};
    std::unique_ptr<double[]> values_;  // per worker, tokensPerChunk tokens' values
};

template <int C, class Math>
class TokenUpdate {
public:
    TokenUpdate(const Arguments& args, const frame::parallel::Plan& plan)
        : args_(args),
          plan_(plan),
          totalsInTails_(std::int64_t{args.v} * C <= totalsInTails),
          groupTable_(args.v, args.n, plan.threads, args.stop),
          profileTable_(args.p, args.n, plan.threads, args.stop),
          terms_(args.logProportionTerm || args.logLikelihoodTerm || args.entropyTerm || args.objectiveState),
          summands_(terms_ ? new Summands[std::size_t(plan.threads)] : nullptr),
          exactSums_(args.objectiveState ? new WorkerSum[std::size_t(plan.threads)] : nullptr),
          sums_(),
          groupSums_(args, plan.threads) {}

    bool groupSums() const { return groupSums_.any(); }
    // Whether any of the terms (or their exact sum) is asked for: without,
    // no log of a likelihood or an old membership is taken.
    bool terms() const { return terms_; }

    // Memberships of the chunk's tokens and the terms' summands, kept in the
    // worker's scratch for the tail. Body and tail are out of line, so that
    // the serial and the parallel loop run the same instructions: inlined
    // into each, the compiler may take an addition's operands either way
    // round, and the NaN of two NaNs would depend on the thread count.
    // With Sums (the group sums asked for), also each token's values for them;
    // without WithTerms, no summand of the terms.
    template <bool Sums, bool WithTerms>
    [[gnu::noinline]] void body(std::int64_t chunk, int worker) {
        const std::int32_t n = args_.n, v = args_.v, r = args_.r;
        PerKey<GroupSource<C, Math>> groups({args_.logWeights, args_.logNormalisers, v}, groupTable_);
        PerKey<ProfileSource<C, Math>> profiles({args_.likelihoods, args_.p}, profileTable_);
        auto prefetchToken = [&](std::int32_t i) PREFETCHING {
            const std::int32_t g = args_.tokenKeys[elementOffset(i, 1, n)];
            groups.prefetch(g);
            profiles.prefetch(args_.profileKeys[elementOffset(i, 3, n)]);
            if (C >= 2) {
                const std::int32_t pair = frame::pairIndex(g, args_.tokenKeys[elementOffset(i, 2, n)], r);
                for (int k = 1; k < C; k += 2) prefetch(&args_.likelihoods[k][pair]);
            }
        };
        const auto begin = std::int32_t(plan_.split.begin(chunk)), end = std::int32_t(plan_.split.end(chunk));
        // Columns 1 and 2 are carried.
        for (std::int32_t col = 1; col <= 2; ++col) {
            std::copy(args_.oldMemberships + elementOffset(begin + 1, col, n),
                      args_.oldMemberships + elementOffset(end + 1, col, n),
                      args_.memberships + elementOffset(begin + 1, col, n));
        }
        // Per token of a block: a(g, k); log L(k), holding L(k) for pair
        // components until the log pass; log old(i, k + 2).
        double a[C][blockSize], logL[C][blockSize], logOld[C][blockSize];
        // With Sums, per token of a block: S and L(k).
        [[maybe_unused]] double sums[blockSize], likelihoods[C][blockSize];
        for (std::int32_t first = begin + 1; first <= end; first += blockSize) {
            const std::int32_t count = std::min(blockSize, end - first + 1);
            for (std::int32_t j = 0; j < count; ++j) {
                const std::int32_t i = first + j;
                if (i + lookahead <= n) prefetchToken(i + lookahead);
                const std::int32_t g = args_.tokenKeys[elementOffset(i, 1, n)];
                const Proportions<C>& group = groups(g);
                const ProfileLikelihoods<C>& profile = profiles(args_.profileKeys[elementOffset(i, 3, n)]);
                const std::int32_t pair = C >= 2 ? frame::pairIndex(g, args_.tokenKeys[elementOffset(i, 2, n)], r) : 0;

                double u[C];
                double total = +0.0;
                for (int k = 0; k < C; ++k) {
                    const double likelihood = k % 2 == 0 ? profile.value[k / 2] : args_.likelihoods[k][pair];
                    u[k] = group.expA[k] * likelihood;
                    total = total + u[k];
                    a[k][j] = group.a[k];
                    logL[k][j] = k % 2 == 0 ? profile.logValue[k / 2] : likelihood;
                    if constexpr (Sums) likelihoods[k][j] = likelihood;
                }
                for (int k = 0; k < C; ++k) args_.memberships[elementOffset(i, k + 3, n)] = u[k] / total;
                if constexpr (Sums) sums[j] = total;
            }
            if constexpr (Sums) groupSums_.template store<Math>(worker, first - (begin + 1), count, sums, likelihoods);
            if constexpr (!WithTerms) continue;

            for (int k = 0; k < C; ++k) {
                const double* old = args_.oldMemberships + elementOffset(first, k + 3, n);
                if (k % 2 == 1) Math::logBlock(logL[k], logL[k], count);
                Math::logBlock(old, logOld[k], count);
            }

            for (std::int32_t j = 0; j < count; ++j) {
                for (int k = 0; k < C; ++k) {
                    const double old = args_.oldMemberships[elementOffset(first + j, k + 3, n)];
                    const double logLikelihood = logL[k][j] * old, logProportion = a[k][j] * old,
                                 entropy = logOld[k][j] * old;
                    double* summand = summands_[std::size_t(worker)].of[first + j - (begin + 1)][k];
                    summand[0] = logLikelihood;
                    summand[1] = logProportion;
                    summand[2] = entropy;
                }
            }
        }
        if (exactSums_) addExactly(end - begin, worker);
    }

    // The terms take the chunk's summands in token and component order, and
    // small group totals its tokens' memberships; with Sums, the group sums
    // the values the body kept.
    template <bool Sums, bool WithTerms>
    [[gnu::noinline]] void tail(std::int64_t chunk, int worker) {
        if (totalsInTails_) {
            addToGroupTotals<C>(args_, std::int32_t(plan_.split.begin(chunk)), std::int32_t(plan_.split.end(chunk)), 1,
                                args_.v, args_.groupTotals);
        }
        if constexpr (Sums) {
            groupSums_.add(worker, args_.tokenKeys, std::int32_t(plan_.split.begin(chunk)),
                           std::int32_t(plan_.split.end(chunk)));
        }
        if constexpr (!WithTerms) return;
        const Summands& in = summands_[std::size_t(worker)];
        const auto count = std::int32_t(plan_.split.end(chunk) - plan_.split.begin(chunk));
        Terms terms = sums_;
        for (std::int32_t j = 0; j < count; ++j) {
            for (int k = 0; k < C; ++k) {
                terms.logLikelihood = terms.logLikelihood + in.of[j][k][0];
                terms.logProportion = terms.logProportion + in.of[j][k][1];
                terms.entropy = terms.entropy - in.of[j][k][2];
            }
        }
        sums_ = terms;
    }

    // Small totals start at zero and take their summands in the tails. Large
    // ones come after the tokens, each chunk of groups in scratch of its own
    // (no cache line is written by two threads), copied out once complete;
    // then the columns past the components are zero.
    void startGroupTotals() const {
        if (totalsInTails_) {
            frame::parallel::fillZeros(args_.groupTotals, std::int64_t{args_.v} * args_.w, args_.threads, args_.stop);
        }
        groupSums_.start(args_);
    }
    void finishGroupTotals() const {
        if (totalsInTails_) return;
        const std::int32_t v = std::max(args_.v, 1);
        // Every chunk reads every token's group: one chunk per thread.
        const double perGroup = (0.5 * args_.n + 2.0 * C * args_.n / v) / v;
        const frame::parallel::Plan plan =
            frame::parallel::plan({args_.v, perGroup, INT64_MAX, 1}, args_.threads, args_.stop);
        frame::parallel::forEachChunk(plan, [&](std::int64_t chunk, int) {
            const auto first = std::int32_t(plan.split.begin(chunk)) + 1;
            const auto rows = std::int32_t(plan.split.end(chunk)) - first + 1;
            std::vector<double> totals(std::size_t(rows) * C, +0.0);
            addToGroupTotals<C>(args_, 0, args_.n, first, rows, totals.data());
            for (int k = 0; k < C; ++k) {
                std::copy(totals.begin() + std::int64_t{k} * rows, totals.begin() + std::int64_t{k + 1} * rows,
                          args_.groupTotals + elementOffset(first, k + 1, args_.v));
            }
        });
        const std::int64_t used = std::int64_t{args_.v} * C;
        frame::parallel::fillZeros(args_.groupTotals + used, std::int64_t{args_.v} * args_.w - used, args_.threads,
                                   args_.stop);
    }

    void finish() const {
        if (args_.logProportionTerm) *args_.logProportionTerm = sums_.logProportion;
        if (args_.logLikelihoodTerm) *args_.logLikelihoodTerm = sums_.logLikelihood;
        if (args_.entropyTerm) *args_.entropyTerm = sums_.entropy;
        if (!exactSums_) return;
        frame::ExactSum total;
        double state[frame::ExactSum::stateSize];
        for (int worker = 0; worker < plan_.threads; ++worker) {
            exactSums_[std::size_t(worker)].sum.writeState(state);
            total.addState(state);
        }
        total.writeState(args_.objectiveState);
    }

private:
    // The chunk's summands into the worker's exact sum: exact, so in any
    // order and on any thread, away from the ordered tails. Out of line, so
    // that the body around it compiles as without it.
    [[gnu::noinline]] void addExactly(std::int32_t count, int worker) {
        const Summands& in = summands_[std::size_t(worker)];
        frame::ExactSum& sum = exactSums_[std::size_t(worker)].sum;
        for (std::int32_t j = 0; j < count; ++j) {
            for (int k = 0; k < C; ++k) {
                sum.add(in.of[j][k][0]);
                sum.add(in.of[j][k][1]);
                sum.add(-in.of[j][k][2]);
            }
        }
    }

    // One worker's summands of the terms for its chunk: per token and
    // component, log L * old, a * old and log old * old.
    struct Summands {
        double of[tokensPerChunk][C][3];
    };

    const Arguments& args_;
    const frame::parallel::Plan& plan_;
    const bool totalsInTails_;
    PerKeyTable<GroupSource<C, Math>> groupTable_;
    PerKeyTable<ProfileSource<C, Math>> profileTable_;
    const bool terms_;
    std::unique_ptr<Summands[]> summands_;  // null without the terms
    // Each worker's exact sum, on cache lines of its own; null: not asked for.
    struct alignas(64) WorkerSum {
        frame::ExactSum sum;
    };
    std::unique_ptr<WorkerSum[]> exactSums_;
    Terms sums_;  // written in chunk order only
    GroupSums<C> groupSums_;
};

// Calls f with the flags of the parts asked for as compile-time constants:
// whether the group sums are, and whether the terms are.
template <class F>
void withParts(bool groupSums, bool terms, F&& f) {
    if (groupSums && terms) {
        f(std::true_type{}, std::true_type{});
    } else if (groupSums) {
        f(std::true_type{}, std::false_type{});
    } else if (terms) {
        f(std::false_type{}, std::true_type{});
    } else {
        f(std::false_type{}, std::false_type{});
    }
}

// Tokens go in chunks of blocks: first every token's memberships, then the
// logs the terms need, one column at a time, then the terms' summands. Every
// value is computed as one token at a time would, and every sum takes its
// summands in the same order: the chunks' tails add the terms in chunk
// order, and each group's totals are added in token order.
// The split lets the logs run back to back, the table lookups be fetched
// ahead and the chunks run on threads.
template <int C, class Math>
void updateTokens(const Arguments& args) {
    const frame::parallel::Plan plan =
        frame::parallel::plan({args.n, C * nanosecondsPerComponent, tokensPerChunk}, args.threads, args.stop);
    TokenUpdate<C, Math> update(args, plan);
    update.startGroupTotals();
    // The memberships' pages, for the first tokens up to some 64 MB of them:
    // an interrupted call frees every page made, and in a longer call the
    // later pages cost less of its time.
    const std::int64_t rows = std::min<std::int64_t>(args.n, (std::int64_t{1} << 23) / args.k);
    for (std::int32_t col = 1; col <= args.k; ++col) {
        frame::parallel::touchPages(args.memberships + elementOffset(1, col, args.n), rows, args.threads, args.stop);
    }
    const bool groupSums = update.groupSums(), terms = update.terms();
    frame::parallel::forEachChunkInOrder(
        plan,
        [&](std::int64_t chunk, int worker) {
            withParts(groupSums, terms, [&](auto sums, auto withTerms) {
                update.template body<decltype(sums)::value, decltype(withTerms)::value>(chunk, worker);
            });
        },
        [&](std::int64_t chunk, int worker) {
            withParts(groupSums, terms, [&](auto sums, auto withTerms) {
                update.template tail<decltype(sums)::value, decltype(withTerms)::value>(chunk, worker);
            });
        });
    update.finishGroupTotals();
    update.finish();
}

// k = 2: the carried columns, zero totals and terms.
void carryOnly(const Arguments& a) {
    // Column-major, the carried columns are the first 2n elements. Empty
    // arrays may come without data: nothing is copied from or to them.
    const std::int64_t carried = 2 * std::int64_t{a.n};
    if (carried > 0) std::copy(a.oldMemberships, a.oldMemberships + carried, a.memberships);
    frame::parallel::fillZeros(a.groupTotals, std::int64_t{a.v} * a.w, a.threads, a.stop);
    if (a.logProportionTerm) *a.logProportionTerm = +0.0;
    if (a.logLikelihoodTerm) *a.logLikelihoodTerm = +0.0;
    if (a.entropyTerm) *a.entropyTerm = +0.0;
    if (a.objectiveState) frame::ExactSum().writeState(a.objectiveState);
    // With no component the group log-likelihoods are zero; the other group sums have no columns.
    if (a.groupLogLikelihood) frame::parallel::fillZeros(a.groupLogLikelihood, a.v, a.threads, a.stop);
}

}  // namespace

frame::Fault updateMemberships(const Arguments& a) {
    // The scratch (per-key tables, each thread's summands) is the only
    // allocation; no exception leaves the routine.
    try {
        frame::math::withConfigured([&](auto math) {
            using Math = decltype(math);
            switch (a.k - 2) {
            case 1: updateTokens<1, Math>(a); break;
            case 2: updateTokens<2, Math>(a); break;
            case 3: updateTokens<3, Math>(a); break;
            case 4: updateTokens<4, Math>(a); break;
            case 5: updateTokens<5, Math>(a); break;
            case 6: updateTokens<6, Math>(a); break;
            default: carryOnly(a); break;
            }
        });
    } catch (const std::bad_alloc&) {
        return frame::makeFault("outOfMemory", "no memory for the scratch of %s and %s",
                                frame::counted(a.v, "group", "groups").text,
                                frame::counted(a.p, "profile row", "profile rows").text);
    }
    return {};
}

}  // namespace mixstep
