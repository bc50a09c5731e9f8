#include "frame/exact_fp.h"

#include "driftgrad/driftgrad_location_variance_terms.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "crmath/math_setting.h"
#include "frame/limits.h"
#include "frame/tables.h"
#include "parallel/parallel.h"

namespace driftgrad {

namespace {

using frame::elementOffset;
using frame::Fault;
using frame::makeFault;

// What the row visits of one segment share. twoMu and sigmaScale are the
// same bits on every row, so they are formed once.
struct Visit {
    const Arguments* a;
    std::int32_t segmentRow;
    std::int32_t firstRow;
    std::int32_t rowCount;
    std::int32_t targetRow;
    double yt;
    double wt;
    double twoMu;       // mu * 2.0
    double sigmaScale;  // 1.0 / ((sigma2 * 2.0) * sigma2)
};

struct Sums {
    double w = 0.0;
    double mu = 0.0;
    double sigma = 0.0;
};

// Keys of observation row `row`, visited for segment row j, that failed the
// fast check: out of line, so that the row loop stays small.
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
Fault visitedKeyFault(const Arguments& a, std::int32_t j, std::int32_t row, double storedRow, double storedCol) {
    const frame::RowOf at{"observations", row};
    for (const frame::PairTable& table :
         {frame::PairTable{"values", a.r, "the value of {R}", a.values.elements},
          frame::PairTable{"weights", a.r, "the value of {R}", a.weights.elements},
          frame::PairTable{"secondShares", a.r, "the value of {R}", a.secondShares.elements}}) {
        if (Fault f = frame::pairKeyFault(storedRow, storedCol, table, at)) {
            return makeFault(f.mnemonic, "{segments}, row %d visits %s", j, f.message);
        }
    }
    return {};
}

// The pair index of observation row `row`, visited for segment row j;
// checked, it first proves the keys address inside values and weights, and
// inside secondShares for the target. Inlined: a call in the row loop would
// send the running sums through memory.
template <bool checked>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline Fault
pairIndexOf(const Arguments& a, std::int32_t j, std::int32_t row, bool isTarget, std::int32_t& index) {
    const std::int32_t m1 = a.observations.rows;
    const double storedRow = a.observations.data[elementOffset(row, 1, m1)];
    const double storedCol = a.observations.data[elementOffset(row, 3, m1)];
    if constexpr (checked) {
        const std::int64_t bound = std::min(a.values.elements, a.weights.elements);
        if (!frame::soundPairKeys(storedRow, storedCol, a.r, bound) ||
            (isTarget && !frame::soundPairKeys(storedRow, storedCol, a.r, a.secondShares.elements))) {
            return visitedKeyFault(a, j, row, storedRow, storedCol);
        }
    }
    index = frame::pairIndex(frame::keyFromDouble(storedRow), frame::keyFromDouble(storedCol), a.r);
    return {};
}

template <class Math>
void subtractLogTerm(double q, double s, double* logTerm) {
    logTerm[0] = logTerm[0] - Math::log(s) * q;
}

// The rows one block visits, in order, all or the eligible ones: take(row, p)
// for each, p its pair index. Inlined, so that the sums stay in registers.
template <bool checked, class Take>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline Fault
eachVisitedRow(const Visit& v, bool eligibleOnly, Take&& take) {
    const Arguments& a = *v.a;
    for (std::int32_t k = 0; k < v.rowCount; ++k) {
        const std::int32_t row = v.firstRow + k;
        if (eligibleOnly && !frame::isEligible(a.observations.data[elementOffset(row, 5, a.observations.rows)])) {
            continue;
        }
        std::int32_t p = 0;
        if (Fault f = pairIndexOf<checked>(a, v.segmentRow, row, false, p)) return f;
        take(row, p);
    }
    return {};
}

// A weight as the visit takes it: as it is, or scaled by 2^exponent.
struct AsGiven {
    double operator()(double w) const { return w; }
};
struct ScaledBy {
    int exponent;
    double operator()(double w) const { return std::ldexp(w, exponent); }
};

// A block's visit: its sums, and the target's weight in their scale.
struct Block {
    Sums sums;
    double wt = 0.0;
    bool reachedTarget = false;
};

// One block's visit, on the weights as weight() takes them. It reaches the
// target when the target is among the rows: only then is the block's share
// set. The sums are local while the rows run, so that they stay in registers.
template <bool checked, class Weight>
Fault visit(const Visit& v, bool eligibleOnly, Weight weight, Block& block) {
    const Arguments& a = *v.a;
    Sums sums;
    bool reachedTarget = false;
    const Fault f = eachVisitedRow<checked>(v, eligibleOnly, [&](std::int32_t row, std::int32_t p) {
        const double yr = a.values.data[p];
        const double wr = weight(a.weights.data[p]);
        sums.mu = ((v.yt - yr) * wr) / a.sigma2 + sums.mu;
        sums.w = wr + sums.w;
        sums.sigma = ((((v.yt * v.yt) - (yr * yr)) + yr * v.twoMu) - v.yt * v.twoMu) * (v.sigmaScale * wr) + sums.sigma;
        reachedTarget = reachedTarget || row == v.targetRow;
    });
    block.sums = sums;
    block.reachedTarget = reachedTarget;
    return f;
}

// Positive weights whose W * W is subnormal or 0 would leave the finish
// dividing by a rounded square, or by 0. Every quotient of the finish is the
// same for the weights times a power of two, so such a block is visited
// again on its weights scaled to bring the largest into [1, 2), w_t with
// them. A block whose square is normal is never visited again.
bool squareUnderflows(const Sums& sums) { return sums.w > 0.0 && sums.w * sums.w < std::numeric_limits<double>::min(); }

void visitInRange(const Visit& v, bool eligibleOnly, Block& block) {
    const Arguments& a = *v.a;
    double largest = 0.0;
    eachVisitedRow<false>(v, eligibleOnly, [&](std::int32_t, std::int32_t p) {
        largest = std::max(largest, std::fabs(a.weights.data[p]));
    });
    const ScaledBy scale{-std::ilogb(largest)};
    block.wt = scale(v.wt);
    visit<false>(v, eligibleOnly, scale, block);
}

template <bool checked>
Fault visitBlock(const Visit& v, bool eligibleOnly, Block& block) {
    block.wt = v.wt;
    if (Fault f = visit<checked>(v, eligibleOnly, AsGiven{}, block)) return f;
    if (squareUnderflows(block.sums)) visitInRange(v, eligibleOnly, block);
    return {};
}

// One block's finish with coefficient q and share s.
template <class Math>
void finish(const Visit& v, const Block& block, double q, double s, double* terms, double* logTerm) {
    const Sums& sums = block.sums;
    const double d = sums.w * sums.w;
    const double scaledMu = (sums.mu * block.wt) / d;
    const double scaledSigma = (block.wt * sums.sigma) / d;
    const double qs = q / s;
    terms[0] = terms[0] - qs * scaledMu;
    terms[1] = terms[1] - (qs * scaledSigma) * v.a->sigma2;
    subtractLogTerm<Math>(q, s, logTerm);
}

double shareIfReached(bool reachedTarget, double share) {
    return reachedTarget ? share : std::numeric_limits<double>::quiet_NaN();
}

// Segment row j: its rows inside the observations, and a target among them
// (eligible, in eligible-only mode), without which a share would never be set.
Fault segmentFault(const Arguments& a, std::int32_t j, const SegmentRecord& g) {
    const frame::RowOf at{"segments", j};
    if (Fault f = frame::checkSegment(g.firstRow, g.rowCount, a.observations.rows, "observations", at)) return f;
    if (g.rowCount < 1) {
        return makeFault("badTarget", "{segments}, row %d: rowCount %d leaves the segment without its target row", j,
                         g.rowCount);
    }
    const std::int32_t last = g.firstRow + (g.rowCount - 1);
    if (g.targetRow < g.firstRow || g.targetRow > last) {
        return makeFault("badTarget", "{segments}, row %d: targetRow %d lies outside the segment's rows %d to %d", j,
                         g.targetRow, g.firstRow, last);
    }
    if (g.eligibleOnly != 0) {
        const double flag = a.observations.data[elementOffset(g.targetRow, 5, a.observations.rows)];
        if (!frame::isEligible(flag)) {
            return makeFault("badTarget",
                             "{segments}, row %d: eligible-only, but targetRow %d of {observations} is not "
                             "eligible: its column 5 holds %s",
                             j, g.targetRow, frame::number(flag).text);
        }
    }
    return {};
}

// The terms of segment row j into column j of the outputs. The second block
// visits every row, and so does the first in all-rows mode: that visit runs
// once, first, and checks every key the call reads. The sums are the same
// bits either way, and the outputs still take the first block's finish
// before the second's.
template <bool checked, class Math>
Fault segmentTerms(const Arguments& a, std::int32_t j) {
    const SegmentRecord segment = segmentRecord(a.segments, j);
    if constexpr (checked) {
        if (Fault f = segmentFault(a, j, segment)) return f;
    }
    const std::int32_t m0 = a.coefficients.rows;
    const double q1 = a.coefficients.data[elementOffset(j, 3, m0)];
    const double q2 = a.coefficients.data[elementOffset(j, 4, m0)];
    // Column j starts from zero: the outputs need not arrive zeroed.
    double* terms = a.terms + 2 * std::int64_t{j - 1};
    double* logTerm = a.logTerms + (j - 1);
    terms[0] = +0.0;
    terms[1] = +0.0;
    logTerm[0] = +0.0;

    std::int32_t t = 0;
    if (Fault f = pairIndexOf<checked>(a, j, segment.targetRow, true, t)) return f;
    const Visit v{&a,
                  j,
                  segment.firstRow,
                  segment.rowCount,
                  segment.targetRow,
                  a.values.data[t],
                  a.weights.data[t],
                  a.mu * 2.0,
                  1.0 / ((a.sigma2 * 2.0) * a.sigma2)};
    const double firstShare = a.observations.data[elementOffset(segment.targetRow, 4, a.observations.rows)];

    Block allRows;
    if (Fault f = visitBlock<checked>(v, false, allRows)) return f;

    if (segment.eligibleOnly != 0) {
        Block eligibleRows;
        visitBlock<false>(v, true, eligibleRows);
        finish<Math>(v, eligibleRows, q1, shareIfReached(eligibleRows.reachedTarget, firstShare), terms, logTerm);
    } else if (segment.shareFixed != 0) {
        subtractLogTerm<Math>(q1, firstShare, logTerm);
    } else {
        finish<Math>(v, allRows, q1, shareIfReached(allRows.reachedTarget, firstShare), terms, logTerm);
    }
    finish<Math>(v, allRows, q2, shareIfReached(allRows.reachedTarget, a.secondShares.data[t]), terms, logTerm);
    return {};
}

}  // namespace

SegmentRecord segmentRecord(const frame::Int32Table& segments, std::int32_t row) {
    const std::int32_t m0 = segments.rows;
    const std::int32_t* data = segments.data;
    return {data[elementOffset(row, 1, m0)], data[elementOffset(row, 2, m0)], data[elementOffset(row, 3, m0)],
            data[elementOffset(row, 4, m0)], data[elementOffset(row, 5, m0)]};
}

namespace {

// Segment rows go to threads in chunks of consecutive rows; each row writes
// its own columns, and the fault reported is the first in row order.
template <bool checked, class Math>
Fault everySegmentTerms(const Arguments& a) {
    // A visit costs a few nanoseconds per row, a segment some more besides.
    std::int64_t rows = 0;
    const std::int32_t* rowCounts = a.segments.data + a.segments.rows;
    for (std::int32_t j = 0; j < a.segmentCount; ++j) rows += std::max(rowCounts[j], 0);
    const double perSegment = 60.0 + 8.0 * double(rows) / std::max(a.segmentCount, 1);
    const frame::parallel::Plan plan = frame::parallel::plan({a.segmentCount, perSegment}, a.threads, a.stop);
    return frame::parallel::firstFault(plan, [&](std::int64_t chunk, int) -> Fault {
        const auto last = std::int32_t(plan.split.end(chunk));
        for (auto j = std::int32_t(plan.split.begin(chunk)) + 1; j <= last; ++j) {
            if (Fault f = segmentTerms<checked, Math>(a, j)) return f;
        }
        return {};
    });
}

}  // namespace

void locationVarianceTerms(const Arguments& arguments) {
    frame::math::withConfigured([&](auto math) { everySegmentTerms<false, decltype(math)>(arguments); });
}

Fault locationVarianceTermsChecked(const Arguments& arguments) {
    return frame::math::withConfigured([&](auto math) { return everySegmentTerms<true, decltype(math)>(arguments); });
}

}  // namespace driftgrad
