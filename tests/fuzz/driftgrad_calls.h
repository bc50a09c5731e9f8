// The ten inputs shared by driftgrad and driftgradbatch, and seeds built on
// the worked example: three rows, target row 2, R = 3.
#pragma once

#include "fuzz_call.h"

namespace fuzz {

// Each enumerator is an index into the call's size list, so driftgradSizeMax and the size list in
// driftgradSeed must keep this order.
enum DriftgradSize {
    M0,
    M1,
    ObservationCols,
    CoefficientCols,
    SegmentCols,
    RLength,
    SecondShares,
    Values,
    Sigma2Length,
    MuLength,
    Weights
};

// checkError accepts an error only if its identifier is the kernel's name, a colon and one of
// these words.
inline std::vector<std::string> driftgradMnemonics() {
    return {"nrhs", "nlhs", "badClass", "badShape", "tooLarge", "badSegment", "badKey", "badTarget", "outOfMemory"};
}

// Largest values, inclusive: a size byte is taken modulo max + 1, so the 4 for M0 allows 0 to 4.
inline std::vector<int> driftgradSizeMax() { return {4, 10, 7, 5, 6, 2, 12, 12, 2, 2, 12}; }

// Inputs that name the same size change together: one M0 byte sets the rows of the first, third
// and fourth.
inline std::vector<InputLayout> driftgradInputs() {
    return {{mxDOUBLE_CLASS, size(M0), fixed(1)},
            {mxDOUBLE_CLASS, size(M1), size(ObservationCols)},
            {mxDOUBLE_CLASS, size(M0), size(CoefficientCols)},
            {mxINT32_CLASS, size(M0), size(SegmentCols)},
            {mxINT32_CLASS, size(RLength), fixed(1)},
            {mxDOUBLE_CLASS, size(SecondShares), fixed(1)},
            {mxDOUBLE_CLASS, size(Values), fixed(1)},
            {mxDOUBLE_CLASS, size(Sigma2Length), fixed(1)},
            {mxDOUBLE_CLASS, size(MuLength), fixed(1)},
            {mxDOUBLE_CLASS, size(Weights), fixed(1)}};
}

// Segment records (firstRow, rowCount, targetRow, shareFixed, eligibleOnly)
// over the worked example's tables, with q1 = q2 = 1; `sigma2` replaces 1.
inline Seed driftgradSeed(const char* name, int nlhs, const std::vector<std::vector<int>>& records, double sigma2 = 1) {
    // M0 is capped at 4, so encode throws for a seed of more records.
    const int m0 = int(records.size());
    std::vector<double> segments, coefficients;
    // Elements go column by column: with two records, elements 0 and 1 are both firstRow.
    for (int c = 0; c < 5; ++c) {
        for (const auto& record : records) segments.push_back(record[std::size_t(c)]);
    }
    for (int c = 0; c < 4; ++c) {
        for (int j = 0; j < m0; ++j) coefficients.push_back(c < 2 ? 0 : 1);
    }
    return {name,
            nlhs,
            {m0, 3, 5, 4, 5, 1, 3, 3, 1, 1, 3},
            {std::vector<double>(std::size_t(m0), 0.0),
             {1, 2, 3, 0, 0, 0, 1, 1, 1, 0, 0.5, 0, 1, 1, 0},
             coefficients,
             segments,
             {3},
             {0, 0.25, 0},
             {1, 2, 4},
             {sigma2},
             {0},
             {1, 3, 4}}};
}

}  // namespace fuzz
