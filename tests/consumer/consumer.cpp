// Calls every routine of the installed library once, on the examples of the
// functions' help, and compares each result with the help's by bit pattern.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driftgrad/driftgrad_location_variance_terms.h"
#include "frame/exact_sum.h"
#include "mixstep/mixstep_update_memberships.h"
#include "rowshare/rowshare_normalize_segment_shares.h"

namespace {

// Counted rather than acted on at once, so that one mismatch does not keep the later examples from
// running; main turns it into the exit code.
int failures = 0;

void expect(const char* what, double got, double want) {
    // Comparing bytes is stricter than ==: it tells -0.0 from +0.0, and a NaN matches only a NaN
    // of the same bits. The 17 digits printed are enough to tell any two different finite doubles
    // apart.
    if (std::memcmp(&got, &want, sizeof got) != 0) {
        std::printf("%s: %.17g, not %.17g\n", what, got, want);
        ++failures;
    }
}

void expectNoFault(const char* routine, const frame::Fault& fault) {
    if (fault) {
        std::printf("%s: %s: %s\n", routine, fault.mnemonic, fault.message);
        ++failures;
    }
}

// Views a column-major vector as a table without owning it, so the vector must outlive the table.
// The column count is derived from the size: 10 elements in 2 rows make 5 columns. rows must not
// be zero and should divide the size.
template <class T>
frame::Table<T> table(const std::vector<T>& data, std::int32_t rows) {
    return {data.data(), rows, static_cast<std::int32_t>(data.size() / rows), static_cast<std::int64_t>(data.size())};
}

void rowshareExample() {
    const std::vector<double> observations = {1, 2, 0, 0, 1, 1, 0, 0, 1, 1};  // 2 x 5, column-major
    // One segment: first row 1, 2 rows, and a zero in column 4, so every row counts. The rows'
    // keys, from columns 1 and 3, are (1, 1) and (2, 1), which select the weights 1 and 3.
    const std::vector<std::int32_t> segments = {1, 2, 0, 0};
    const std::vector<double> weights = {1, 3};
    std::vector<double> shares(observations.size());
    rowshare::Arguments a{table(observations, 2), table(segments, 1), table(weights, 2), shares.data()};
    expectNoFault("rowshare", rowshare::normalizeSegmentSharesChecked(a));
    // Column 4 of a 2-row table starts at offset 3 * 2 = 6, so these two elements are the shares
    // 1/4 and 3/4.
    expect("rowshare share 1", shares[6], 0.25);
    expect("rowshare share 2", shares[7], 0.75);
}

void mixstepExample() {
    const std::vector<double> old = {0, 0, 0.5, 0.5};
    const std::vector<std::int32_t> keys = {1, 1, 1};
    const std::vector<double> logWeights = {0, 0}, logNorms = {0};
    // The one zero array stands in for four separate inputs, and pairL2 is a single double passed
    // by its address.
    const double profileL1[] = {0, 0, 0, 1}, pairL2 = 3, zero[] = {0, 0, 0, 0};
    std::vector<double> memberships(4), totals(2);
    double logProportion = 0, logLikelihood = 0, entropy = 0;
    mixstep::Arguments a{1,
                         4,
                         1,
                         2,
                         1,
                         1,
                         old.data(),
                         keys.data(),
                         keys.data(),
                         logWeights.data(),
                         logNorms.data(),
                         {profileL1, &pairL2, zero, zero, zero, zero},
                         memberships.data(),
                         totals.data(),
                         &logProportion,
                         &logLikelihood,
                         &entropy};
    expectNoFault("mixstep", mixstep::updateMemberships(a));
    expect("mixstep membership 1", memberships[2], 0.25);
    expect("mixstep membership 2", memberships[3], 0.75);
    expect("mixstep total 2", totals[1], 0.75);
    // The wanted value goes through std::log here as well, so a match to the bit needs the routine
    // to round to the same double.
    expect("mixstep log likelihood term", logLikelihood, 0.5 * std::log(3.0));
    expect("mixstep entropy term", entropy, std::log(2.0));
}

void driftgradExample() {
    // By columns: 1, 2, 3, then zeros, then ones, then 0, 0.5, 0, and last 1, 1, 0.
    const std::vector<double> observations = {1, 2, 3, 0, 0, 0, 1, 1, 1, 0, 0.5, 0, 1, 1, 0};  // 3 x 5
    const std::vector<std::int32_t> segments = {1, 3, 2, 0, 0};
    const std::vector<double> coefficients = {0, 0, 1, 1};
    const std::vector<double> secondShares = {0, 0.25, 0}, values = {1, 2, 4}, weights = {1, 3, 4};
    double terms[2] = {}, logTerm = 0;
    driftgrad::Arguments a{table(observations, 3),
                           table(segments, 1),
                           table(coefficients, 1),
                           1,
                           3,
                           table(secondShares, 3),
                           table(values, 3),
                           table(weights, 3),
                           1.0,
                           0.0,
                           terms,
                           &logTerm};
    expectNoFault("driftgrad", driftgrad::locationVarianceTermsChecked(a));
    // This value and the next are exact in binary, 63/32 and 405/64, so the literals carry no
    // rounding of their own.
    expect("driftgrad mu term", terms[0], 1.96875);
    expect("driftgrad sigma2 term", terms[1], 6.328125);
    expect("driftgrad log term", logTerm, -std::log(0.5) - std::log(0.25));
}

void exactSumExample() {
    frame::ExactSum sum;
    // Plain double addition in this order would lose the 1.0 in 1e300 and end at 0; only a sum
    // that keeps every bit until rounded() gives 1.0.
    for (double term : {1e300, 1.0, -1e300}) sum.add(term);
    expect("exact sum", sum.rounded(), 1.0);
}

}  // namespace

int main() {
    rowshareExample();
    mixstepExample();
    driftgradExample();
    exactSumExample();
    if (failures == 0) std::printf("consumer: rowshare, mixstep, driftgrad and the exact sum as their help says\n");
    // A nonzero exit code lets a calling script or test runner see the failure without reading the
    // output.
    return failures == 0 ? 0 : 1;
}
