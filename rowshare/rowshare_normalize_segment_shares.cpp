#include "frame/exact_fp.h"

#include "rowshare/rowshare_normalize_segment_shares.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "frame/limits.h"
#include "frame/tables.h"
#include "parallel/parallel.h"

namespace rowshare {

namespace {

using frame::elementOffset;
using frame::Fault;

// Which segment writes a row where segments overlap: the last one in table
// order that holds it, as in a serial pass where it writes last. 0: none.
using Owners = std::atomic<std::int32_t>;

// The weight's offset for observation row `row`; checked, it also proves the
// keys address inside the weights. Fused with the share pass so that the keys
// are read from memory once.
template <bool checked>
Fault weightIndex(const double* observations, std::int32_t n, std::int32_t row, std::int32_t r,
                  std::int64_t weightElements, std::int32_t& index) {
    const double storedRow = observations[elementOffset(row, 1, n)];
    const double storedCol = observations[elementOffset(row, 3, n)];
    if constexpr (checked) {
        if (!frame::soundPairKeys(storedRow, storedCol, r, weightElements)) {
            return frame::pairKeyFault(storedRow, storedCol, {"weights", r, "the rows of {weights}", weightElements},
                                       {"observations", row});
        }
    }
    index = frame::pairIndex(frame::keyFromDouble(storedRow), frame::keyFromDouble(storedCol), r);
    return {};
}

struct Segment {
    std::int32_t first, count;
    bool eligibleOnly;
};

Segment segmentAt(const Arguments& a, std::int32_t segment) {
    const std::int32_t s = a.segments.rows;
    const std::int32_t* data = a.segments.data;
    return {data[elementOffset(segment, 1, s)], data[elementOffset(segment, 2, s)],
            data[elementOffset(segment, 4, s)] != 0};
}

// A segment that writes rows: it has some, all inside the table.
bool writesRows(const Segment& g, std::int32_t n) {
    return g.count > 0 && g.first >= 1 && std::int64_t{g.first} + g.count - 1 <= n;
}

// One past its last row.
std::int64_t endOf(const Segment& g) { return std::int64_t{g.first} + g.count; }

// One segment's two passes. Its total counts every row's weight; with
// owners, it writes only the rows it owns.
template <bool checked, bool owned>
Fault shareSegment(const Arguments& a, std::int32_t segment, const Owners* owners) {
    // Locals, so that the loops keep them in registers.
    const double* observations = a.observations.data;
    const double* weights = a.weights.data;
    double* shares = a.shares;
    const std::int32_t n = a.observations.rows, r = a.weights.rows;
    const Segment g = segmentAt(a, segment);
    if constexpr (checked) {
        if (Fault fault = frame::checkSegment(g.first, g.count, n, "observations", {"segments", segment})) {
            return fault;
        }
    }
    if (g.count <= 0) return {};
    const std::int32_t last = g.first + (g.count - 1);
    auto writes = [&](std::int32_t row) {
        return !owned || owners[row - 1].load(std::memory_order_relaxed) == segment;
    };

    double total = +0.0;
    for (std::int32_t row = g.first; row <= last; ++row) {
        const bool writing = writes(row);
        if (writing) {
            shares[elementOffset(row, 1, n)] = observations[elementOffset(row, 1, n)];
            shares[elementOffset(row, 2, n)] = observations[elementOffset(row, 2, n)];
            shares[elementOffset(row, 3, n)] = observations[elementOffset(row, 3, n)];
            shares[elementOffset(row, 5, n)] = observations[elementOffset(row, 5, n)];
            if (g.eligibleOnly) shares[elementOffset(row, 4, n)] = observations[elementOffset(row, 4, n)];
        }
        if (g.eligibleOnly && !frame::isEligible(observations[elementOffset(row, 5, n)])) continue;
        std::int32_t index = 0;
        if (Fault fault = weightIndex<checked>(observations, n, row, r, a.weights.elements, index)) return fault;
        const double weight = weights[index];
        if (writing) shares[elementOffset(row, 4, n)] = weight;
        total = total + weight;
    }

    for (std::int32_t row = g.first; row <= last; ++row) {
        if (!writes(row) || (g.eligibleOnly && !frame::isEligible(shares[elementOffset(row, 5, n)]))) continue;
        shares[elementOffset(row, 4, n)] = shares[elementOffset(row, 4, n)] / total;
    }
    return {};
}

// Rows [from, to) of the shares to zero, in columns firstCol to c. Bounds
// are 64-bit: n + 1 need not fit 32 bits.
void zeroRows(const Arguments& a, std::int64_t from, std::int64_t to, std::int32_t firstCol) {
    if (from >= to) return;
    const std::int64_t n = a.observations.rows;
    for (std::int64_t col = firstCol; col <= a.observations.cols; ++col) {
        std::fill(a.shares + (col - 1) * n + (from - 1), a.shares + (col - 1) * n + (to - 1), +0.0);
    }
}

// Segments that write rows do so in table order, each after the previous
// one's last row: every row has at most one writer, known without a map.
// rowsInSegments: the rows they hold, for the estimate of the work.
bool tiled(const Arguments& a, std::int64_t& rowsInSegments) {
    const std::int32_t n = a.observations.rows;
    std::int64_t end = 0;  // the last row written so far
    rowsInSegments = 0;
    bool inOrder = true;
    for (std::int32_t segment = 1; segment <= a.segments.rows; ++segment) {
        const Segment g = segmentAt(a, segment);
        if (!writesRows(g, n)) continue;
        inOrder = inOrder && g.first > end;
        end = endOf(g) - 1;
        rowsInSegments += g.count;
    }
    return inOrder;
}

// Tiled: each chunk of segment rows also zeroes the rows up to the next
// chunk's first written row, and columns 6 and beyond of its own rows.
// firstRows[k]: the first row that chunk k or a later one writes (n + 1 if
// none), and 1 for chunk 0.
template <bool checked>
Fault shareTiled(const Arguments& a, const frame::parallel::Plan& plan) {
    const std::int64_t chunks = plan.split.chunks();
    std::vector<std::int64_t> firstRows(std::size_t(chunks) + 1);
    std::int64_t next = std::int64_t{a.observations.rows} + 1;
    for (std::int64_t k = chunks, segment = a.segments.rows; k >= 0; --k) {
        for (; segment > plan.split.begin(k); --segment) {
            const Segment g = segmentAt(a, std::int32_t(segment));
            if (writesRows(g, a.observations.rows)) next = g.first;
        }
        firstRows[std::size_t(k)] = k == 0 ? 1 : next;
    }
    return frame::parallel::firstFault(plan, [&](std::int64_t chunk, int) -> Fault {
        std::int64_t zeroFrom = firstRows[std::size_t(chunk)];
        const auto lastSegment = std::int32_t(plan.split.end(chunk));
        for (auto segment = std::int32_t(plan.split.begin(chunk)) + 1; segment <= lastSegment; ++segment) {
            if (Fault fault = shareSegment<checked, false>(a, segment, nullptr)) return fault;
            const Segment g = segmentAt(a, segment);
            if (!writesRows(g, a.observations.rows)) continue;
            zeroRows(a, zeroFrom, g.first, 1);
            zeroRows(a, g.first, endOf(g), 6);
            zeroFrom = endOf(g);
        }
        zeroRows(a, zeroFrom, firstRows[std::size_t(chunk) + 1], 1);
        return {};
    });
}

// Overlapping or out of order: who writes each row is settled first, then
// every segment computes its total and writes its own rows, then the rows of
// no segment and columns 6 and beyond are zeroed.
template <bool checked>
Fault shareWithOwners(const Arguments& a, const frame::parallel::Plan& plan, Owners* owners) {
    const std::int32_t n = a.observations.rows;
    const frame::parallel::Plan rows{plan.threads, frame::parallel::Split::even(n, plan.split.chunks()), plan.stop};
    frame::parallel::forEachChunk(rows, [&](std::int64_t chunk, int) {
        for (std::int64_t row = rows.split.begin(chunk); row < rows.split.end(chunk); ++row) {
            owners[row].store(0, std::memory_order_relaxed);
        }
    });
    frame::parallel::forEachChunk(plan, [&](std::int64_t chunk, int) {
        const auto lastSegment = std::int32_t(plan.split.end(chunk));
        for (auto segment = std::int32_t(plan.split.begin(chunk)) + 1; segment <= lastSegment; ++segment) {
            const Segment g = segmentAt(a, segment);
            if (!writesRows(g, n)) continue;
            for (std::int32_t row = g.first; row <= g.first + (g.count - 1); ++row) {
                Owners& owner = owners[row - 1];
                std::int32_t seen = owner.load(std::memory_order_relaxed);
                while (seen < segment && !owner.compare_exchange_weak(seen, segment, std::memory_order_relaxed)) {
                }
            }
        }
    });
    if (Fault fault = frame::parallel::firstFault(plan, [&](std::int64_t chunk, int) -> Fault {
            const auto lastSegment = std::int32_t(plan.split.end(chunk));
            for (auto segment = std::int32_t(plan.split.begin(chunk)) + 1; segment <= lastSegment; ++segment) {
                if (Fault fault = shareSegment<checked, true>(a, segment, owners)) return fault;
            }
            return {};
        })) {
        return fault;
    }
    frame::parallel::forEachChunk(rows, [&](std::int64_t chunk, int) {
        const std::int64_t first = rows.split.begin(chunk) + 1, end = rows.split.end(chunk) + 1;
        zeroRows(a, first, end, 6);
        for (std::int64_t row = first; row < end; ++row) {
            if (owners[row - 1].load(std::memory_order_relaxed) == 0) zeroRows(a, row, row + 1, 1);
        }
    });
    return {};
}

// The serial pass in table order, over shares zeroed first, by the plan's
// chunks in order on the calling thread.
template <bool checked>
Fault shareInOrder(const Arguments& a, const frame::parallel::Plan& plan) {
    frame::parallel::fillZeros(a.shares, std::int64_t{a.observations.rows} * a.observations.cols, 1, a.stop);
    return frame::parallel::firstFault({1, plan.split, plan.stop}, [&](std::int64_t chunk, int) -> Fault {
        const auto lastSegment = std::int32_t(plan.split.end(chunk));
        for (auto segment = std::int32_t(plan.split.begin(chunk)) + 1; segment <= lastSegment; ++segment) {
            if (Fault fault = shareSegment<checked, false>(a, segment, nullptr)) return fault;
        }
        return {};
    });
}

template <bool checked>
Fault shareSegments(const Arguments& a) {
    const std::int64_t elements = std::int64_t{a.observations.rows} * a.observations.cols;
    std::int64_t rowsInSegments = 0;
    const bool isTiled = tiled(a, rowsInSegments);
    // Some 10 ns per row of a segment, and one for each element written anyway.
    const double work = 10.0 * double(rowsInSegments) + double(elements);
    const frame::parallel::Plan plan =
        frame::parallel::plan({a.segments.rows, work / std::max(a.segments.rows, 1)}, a.threads, a.stop);
    if (a.segments.rows == 0) {
        frame::parallel::fillZeros(a.shares, elements, a.threads, a.stop);
        return {};
    }
    // The chunks' table and the map of who writes which row are the only
    // memory taken; without it, the serial pass gives the same shares.
    try {
        if (isTiled) return shareTiled<checked>(a, plan);
        if (plan.threads > 1) {
            std::unique_ptr<Owners[]> owners(new Owners[std::size_t(a.observations.rows)]);
            return shareWithOwners<checked>(a, plan, owners.get());
        }
    } catch (const std::bad_alloc&) {
    }
    return shareInOrder<checked>(a, plan);
}

}  // namespace

void normalizeSegmentShares(const Arguments& arguments) { shareSegments<false>(arguments); }

Fault normalizeSegmentSharesChecked(const Arguments& arguments) { return shareSegments<true>(arguments); }

}  // namespace rowshare
