// Hashes of what MEXKERNELS_MATH's functions give: the bits of 2e7 logs of
// (0, 1] and 2e7 exps of [-30, 5], the kernels' arguments, of the same logs
// in blocks (the block form mixstep uses), and every output of
// mixstep (2e5 tokens, K = 8, 64 groups) and of the driftgrad routine (2e4
// segments in every mode, as driftgrad and driftgradbatch call it) on random
// inputs. scripts/math_identity.sh runs it built for several targets and on
// several glibc code paths. The inputs are made from integers by exact
// operations only, so that they are the same bits in every build.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "crmath/math_setting.h"
#include "driftgrad/driftgrad_location_variance_terms.h"
#include "mixstep/mixstep_update_memberships.h"

namespace {

// Takes each double as one 64-bit word, so results that compare equal but differ in bits, such as
// 0.0 and -0.0, give different hashes. Order counts too: the same values added in another order
// give another hash.
struct Hash {
    std::uint64_t value = 1469598103934665603u;  // FNV-1a
    void add(double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        // Xor with the word and multiplication by an odd number modulo 2^64 can both be undone, so
        // two runs that differ in a single double cannot end on the same value.
        value = (value ^ bits) * 1099511628211u;
    }
    void add(const std::vector<double>& xs) {
        for (double x : xs) add(x);
    }
};

// Uniform on [low, high), from 53 random bits.
struct Random {
    // The C++ standard fixes this engine's sequence for a given seed. One engine feeds every part
    // of the run in turn, so an added or dropped draw changes all inputs after it, and their
    // hashes.
    std::mt19937_64 engine{1};
    // The shift leaves 53 bits, which a double holds exactly; the result runs from 0 to 1 - 2^-53.
    double unit() { return double(engine() >> 11) * 0x1p-53; }
    double in(double low, double high) { return low + (high - low) * unit(); }
    // Keys count from 1 to count, which must be positive; callers that want 0 or 1 take key(2) -
    // 1.
    std::int32_t key(std::int32_t count) { return 1 + std::int32_t(engine() % std::uint64_t(count)); }
};

struct FunctionHashes {
    std::uint64_t scalar, logBlock;
};

// exp and log one call at a time, and log's block form (mixstep's blocks
// of 64) on the same arguments.
template <class Math>
FunctionHashes functions(Random& random) {
    // The first hash interleaves each log with an exp, the second holds logs alone, so the two
    // differ even where both forms of log agree. Compare each only with its own counterpart from
    // another build.
    Hash hash, blocks;
    double xs[64], logs[64];
    for (int i = 0; i < 20000000; i += 64) {
        for (double& x : xs) {
            // Turns [0, 1) into (0, 1], so log never gets 0; the smallest argument is 2^-53.
            x = 1 - random.unit();
            hash.add(Math::log(x));
            hash.add(Math::exp(random.in(-30, 5)));
        }
        Math::logBlock(xs, logs, 64);
        for (double y : logs) blocks.add(y);
    }
    return {hash.value, blocks.value};
}

std::uint64_t mixstepOutputs(Random& random) {
    const std::int32_t n = 200000, k = 8, v = 64, pc = 500, p = 5000;
    std::vector<std::int32_t> tokenKeys(2 * std::size_t(n)), profileKeys(3 * std::size_t(n), 0);
    for (std::int32_t i = 0; i < n; ++i) {
        // Keys rise with i in equal runs: 200000 / 64 = 3125 tokens a group, so i = 3124 gives 1
        // and i = 3125 gives 2.
        tokenKeys[i] = 1 + std::int32_t(std::int64_t{i} * v / n);
        tokenKeys[n + i] = random.key(pc);
        // Only the third column of n is filled; the first two stay 0.
        profileKeys[2 * std::size_t(n) + i] = random.key(p);
    }
    std::vector<double> old(std::size_t(n) * k), logWeights(std::size_t(v) * (k - 2)), logNormalisers(v, 0.0);
    for (double& x : old) x = random.in(0.01, 1);
    for (double& x : logWeights) x = std::log(random.in(0.01, 1));
    std::vector<double> tables[6];
    for (int c = 0; c < 6; ++c) {
        tables[c].resize(c % 2 == 0 ? std::size_t(p) * 4 : std::size_t(v) * pc);
        for (double& x : tables[c]) x = random.in(0.01, 1);
    }
    std::vector<double> memberships(old.size()), totals(std::size_t(v) * (k - 2));
    double terms[3];
    // Holds bare pointers into the vectors above, which must neither be resized nor go away before
    // the call. The values go by position.
    const mixstep::Arguments a{
        n,
        k,
        v,
        k - 2,
        v,
        p,
        old.data(),
        tokenKeys.data(),
        profileKeys.data(),
        logWeights.data(),
        logNormalisers.data(),
        {tables[0].data(), tables[1].data(), tables[2].data(), tables[3].data(), tables[4].data(), tables[5].data()},
        memberships.data(),
        totals.data(),
        &terms[0],
        &terms[1],
        &terms[2]};
    if (mixstep::updateMemberships(a)) std::printf("mixstep failed\n");
    Hash hash;
    hash.add(memberships);
    hash.add(totals);
    for (double t : terms) hash.add(t);
    return hash.value;
}

std::uint64_t driftgradOutputs(Random& random) {
    const std::int32_t segments = 20000, r = 400, cols = 250;
    std::vector<std::int32_t> first, count;
    std::int32_t n = 0;
    for (std::int32_t j = 0; j < segments; ++j) {
        count.push_back(10 + random.key(21) - 1);
        // Segments lie end to end and start at 1-based rows: counts 12 and 10 give starts 1 and
        // 13, and n = 22.
        first.push_back(n + 1);
        n += count.back();
    }
    std::vector<double> observations(std::size_t(n) * 5, 0.0);
    for (std::int32_t i = 0; i < n; ++i) {
        observations[i] = random.key(r);
        observations[2 * std::size_t(n) + i] = random.key(cols);
        observations[3 * std::size_t(n) + i] = random.in(0.01, 0.2);
        observations[4 * std::size_t(n) + i] = random.key(4) == 1 ? 0.0 : 1.0;
    }
    std::vector<std::int32_t> records(std::size_t(segments) * 5);
    std::vector<double> coefficients(std::size_t(segments) * 4);
    for (std::int32_t j = 0; j < segments; ++j) {
        records[j] = first[j];
        records[segments + j] = count[j];
        // A 1-based row inside the segment: start 13 and count 10 give 13 to 22.
        records[2 * segments + j] = first[j] + random.key(count[j]) - 1;
        // About a quarter of the flags were drawn as 0, so the target's is set here, after the
        // column is filled; the - 1 turns the row into an index.
        observations[4 * std::size_t(n) + records[2 * segments + j] - 1] = 1.0;  // an eligible target
        // Two independent 0 or 1 columns, giving four combinations across the segments.
        records[3 * segments + j] = random.key(2) - 1;
        records[4 * segments + j] = random.key(2) - 1;
        coefficients[2 * segments + j] = random.in(-1, 1);
        coefficients[3 * segments + j] = random.in(0.5, 2);
    }
    auto pairTable = [&](double low, double high) {
        std::vector<double> t(std::size_t(r) * cols);
        for (double& x : t) x = random.in(low, high);
        return t;
    };
    // Each table draws 400 * 250 = 100000 values, in the order of the declarations; reordering
    // them changes the inputs.
    const std::vector<double> secondShares = pairTable(0.01, 0.5), values = pairTable(-2, 2),
                              weights = pairTable(0.1, 1);
    const std::int64_t pairs = std::int64_t{r} * cols;
    std::vector<double> terms(2 * std::size_t(segments)), logTerms(segments);
    const driftgrad::Arguments a{{observations.data(), n, 5, std::int64_t{n} * 5},
                                 {records.data(), segments, 5, std::int64_t{segments} * 5},
                                 {coefficients.data(), segments, 4, std::int64_t{segments} * 4},
                                 segments,
                                 r,
                                 {secondShares.data(), r, cols, pairs},
                                 {values.data(), r, cols, pairs},
                                 {weights.data(), r, cols, pairs},
                                 0.7,
                                 0.2,
                                 terms.data(),
                                 logTerms.data()};
    if (const frame::Fault fault = driftgrad::locationVarianceTermsChecked(a))
        std::printf("driftgrad: %s\n", fault.message);
    Hash hash;
    hash.add(terms);
    hash.add(logTerms);
    return hash.value;
}

}  // namespace

int main() {
    const bool ours = frame::math::correctlyRoundedConfigured();
    Random random;
    // Both instantiations draw the same count of numbers, so the later inputs don't depend on the
    // setting.
    const FunctionHashes functionHashes =
        ours ? functions<frame::math::CorrectlyRounded>(random) : functions<frame::math::System>(random);
    // A braced list is evaluated left to right, so mixstep draws from the shared engine before
    // driftgrad; as arguments of one call their order would be open.
    const std::uint64_t hashes[] = {functionHashes.scalar, functionHashes.logBlock, mixstepOutputs(random),
                                    driftgradOutputs(random)};
    std::printf("%-16s exp, log %016llx  log blocks %016llx  mixstep %016llx  driftgrad %016llx\n",
                ours ? "correctlyRounded" : "system", static_cast<unsigned long long>(hashes[0]),
                static_cast<unsigned long long>(hashes[1]), static_cast<unsigned long long>(hashes[2]),
                static_cast<unsigned long long>(hashes[3]));
}
