// Shares of looked-up weights over segments of observation rows.
#pragma once

#include "frame/arrays.h"
#include "frame/export.h"
#include "frame/fault.h"
#include "frame/stop.h"

namespace rowshare {

struct Arguments {
    frame::DoubleTable observations;  // n x c, c >= 5
    frame::Int32Table segments;       // one row per segment: firstRow, rowCount, (unused), eligibleOnly
    frame::DoubleTable weights;       // pair-indexed, its rows are R
    double* shares;                   // n x c, every element written
    int threads = 0;                  // the most threads to use; 0: frame::parallel::configuredThreads()
    frame::Stop* stop = nullptr;      // polled between chunks; null: the call runs to its end
};

// Writes every element of shares: columns 1 to 5 of the rows of segments,
// zeros elsewhere. Segments run on threads in chunks, with the same bits for
// any thread count; where segments overlap, the last one that holds a row
// writes it. The caller keeps every segment inside the table and every
// looked-up key inside the weights. Once the stop says stop, the routine
// returns within a chunk, its shares unfinished.
KERNELS_EXPORT void normalizeSegmentShares(const Arguments& arguments);

// The same, for input nobody has vouched for: segments and looked-up keys are
// checked as they are reached. On a fault, shares are partly written and
// must be discarded.
KERNELS_EXPORT frame::Fault normalizeSegmentSharesChecked(const Arguments& arguments);

}  // namespace rowshare
