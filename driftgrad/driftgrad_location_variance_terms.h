// Location and variance terms of a Gaussian exponent, segment by segment.
#pragma once

#include <cstdint>

#include "frame/arrays.h"
#include "frame/export.h"
#include "frame/fault.h"
#include "frame/stop.h"

namespace driftgrad {

struct Arguments {
    frame::DoubleTable observations;  // columns rowKey, -, colKey, share, eligible
    frame::Int32Table segments;       // records (see SegmentRecord), one per row
    frame::DoubleTable coefficients;  // q1 in column 3, q2 in column 4; as many rows as segments
    std::int32_t segmentCount;        // the terms of segment rows 1..segmentCount are computed
    std::int32_t r;                   // R: the rows of the pair-indexed tables
    frame::DoubleTable secondShares;  // pair-indexed: the second block's share at the target
    frame::DoubleTable values;        // pair-indexed: y
    frame::DoubleTable weights;       // pair-indexed: w
    double sigma2;
    double mu;
    double* terms;                // 2 x segmentCount (mu term, sigma2 term), each column from zero
    double* logTerms;             // 1 x segmentCount, each from zero
    int threads = 0;              // the most threads to use; 0: frame::parallel::configuredThreads()
    frame::Stop* stop = nullptr;  // polled between chunks; null: the call runs to its end
};

// A segment table row, as 32-bit signed fields.
struct SegmentRecord {
    std::int32_t firstRow;
    std::int32_t rowCount;
    std::int32_t targetRow;     // absolute observation row, not an offset
    std::int32_t shareFixed;    // first block: log term only
    std::int32_t eligibleOnly;  // first block: eligible rows only; wins over shareFixed
};

// Row `row` (1-based) of a segment table.
SegmentRecord segmentRecord(const frame::Int32Table& segments, std::int32_t row);

// Every element of terms and logTerms is written: they need not arrive
// zeroed. Segment rows run on threads in chunks, with the same bits for any
// thread count. The caller keeps every segment and target, and every key,
// inside the tables; a block whose visit misses the target takes a NaN share.
// Once the stop says stop, the routine returns within a chunk of segment
// rows (one segment's visit is never cut), its terms unfinished.
KERNELS_EXPORT void locationVarianceTerms(const Arguments& arguments);

// The same, for input nobody has vouched for: each segment row's bounds and
// target are checked first, then the target's and every visited row's keys
// as the visits reach them, so that each row is read once. On a fault the
// terms are partly subtracted and must be discarded.
KERNELS_EXPORT frame::Fault locationVarianceTermsChecked(const Arguments& arguments);

}  // namespace driftgrad
