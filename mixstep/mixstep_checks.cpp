/*
 * Checks the inputs of a mixstep call against each other and repacks their sizes and data
 * pointers. checkMixstepCall derives the Sizes once, then tests shapes before keys, since the key
 * scan indexes the key tables with counts that only the shape test has confirmed. The first fault
 * found is returned, and an empty Fault means both tests passed. Only the likelihood tables in
 * use, two fewer than the membership columns, are tested.
 */
#include "mixstep/mixstep_checks.h"

#include <algorithm>

#include "frame/limits.h"
#include "frame/tables.h"

namespace mixstep {

namespace {

using frame::elementOffset;
using frame::Fault;
using frame::makeFault;

// The reference counts come from single inputs (tokens from input 3, groups from input 2), and the
// other tables must agree with them. Row counts must match exactly, while surplus columns are
// accepted.
Fault checkShapes(const CallInputs& in, const Sizes& s) {
    if (s.k < 2 || s.k > 2 + maxComponents) {
        return makeFault("badShape", "input 1 has %d columns; it needs 2 to 8", s.k);
    }
    // The range test above keeps c between 0 and maxComponents, so the loop below stays inside the
    // likelihood tables.
    const int c = s.k - 2;
    if (in.oldMemberships.rows != s.n) {
        return makeFault("badShape", "input 1 has %d rows; input 3 gives %d tokens", in.oldMemberships.rows, s.n);
    }
    if (in.tokenKeys.cols < 2) {
        return makeFault("badShape", "input 3 has %d columns; it needs at least 2", in.tokenKeys.cols);
    }
    if (in.profileKeys.rows != s.n) {
        return makeFault("badShape", "input 9 has %d rows; input 3 gives %d tokens", in.profileKeys.rows, s.n);
    }
    if (in.profileKeys.cols < 3) {
        return makeFault("badShape", "input 9 has %d columns; it needs at least 3", in.profileKeys.cols);
    }
    if (s.w < c) {
        return makeFault("badShape", "input 2 has %d columns; with %d membership columns it needs at least %d",
                         s.w, s.k, c);
    }
    if (in.logWeights.rows != s.v) {
        return makeFault("badShape", "input 6 has %d rows; input 2 gives %d groups", in.logWeights.rows, s.v);
    }
    if (in.logWeights.cols < c) {
        return makeFault("badShape", "input 6 has %d columns; with %d membership columns it needs at least %d",
                         in.logWeights.cols, s.k, c);
    }
    // Only the element count matters here, so a row or a column passes, and so does a longer one.
    if (in.logNormalisers.elements < s.v) {
        return makeFault("badShape", "input 7 has %lld entries; input 2 gives %d groups",
                         static_cast<long long>(in.logNormalisers.elements), s.v);
    }
    // k counts from 0: even k is a profile table, odd k a pair table. With 5 membership columns c
    // is 3, so tables 0 and 2 are held to s.p rows and table 1 to s.r.
    for (int k = 0; k < c; ++k) {
        const frame::DoubleInput& table = in.likelihoods[k];
        const int input = likelihoodInput[k];
        if (k % 2 == 0) {
            if (table.rows != s.p) {
                return makeFault("badShape", "input %d has %d rows; input 5 gives %d profile rows", input,
                                 table.rows, s.p);
            }
            if (table.cols < 4) {
                return makeFault("badShape", "input %d has %d columns; it needs at least 4", input, table.cols);
            }
        } else {
            if (table.rows != s.r) {
                return makeFault("badShape", "input %d has %d rows; input 4 gives %d pair rows", input,
                                 table.rows, s.r);
            }
            // Pair indices are 32-bit.
            if (table.elements >= frame::countLimit) {
                return makeFault("tooLarge", "input %d holds %lld elements; a pair table holds fewer than 2^31",
                                 input, static_cast<long long>(table.elements));
            }
        }
    }
    return {};
}

// Every token's keys inside the tables that the components in use read.
Fault checkKeys(const CallInputs& in, const Sizes& s) {
    const int c = s.k - 2;
    // Without components no table is looked up by key, so the keys may hold anything.
    if (c == 0) return {};
    // Even components look groupKey up as a pair table row as well.
    const std::int32_t groupLimit = c >= 2 ? std::min(s.v, s.r) : s.v;
    // The narrowest pair table in use sets the limit: with c = 4 and pair tables of 30 and 20
    // columns it is 20. With c = 1 the loop finds none, and the colKey test is skipped.
    std::int32_t pairColumns = INT32_MAX;
    for (int k = 1; k < c; k += 2) pairColumns = std::min(pairColumns, in.likelihoods[k].cols);
    const std::int32_t* keys = in.tokenKeys.data;
    const std::int32_t* profileKeys = in.profileKeys.data;
    for (std::int32_t i = 1; i <= s.n; ++i) {
        if (Fault fault = frame::checkKey(keys[elementOffset(i, 1, s.n)], groupLimit, "groupKey", 3, i)) {
            return fault;
        }
        if (c >= 2) {
            if (Fault fault = frame::checkKey(keys[elementOffset(i, 2, s.n)], pairColumns, "colKey", 3, i)) {
                return fault;
            }
        }
        if (Fault fault = frame::checkKey(profileKeys[elementOffset(i, 3, s.n)], s.p, "profileKey", 9, i)) {
            return fault;
        }
    }
    return {};
}

}  // namespace

Sizes sizesOf(const CallInputs& in) {
    return {in.tokenKeys.rows, in.oldMemberships.cols, in.groups.rows,
            in.groups.cols,    in.likelihoods[3].rows, in.likelihoods[0].rows};
}

// Copies pointers, not elements, so the inputs must outlive the result. Tables beyond those in use
// are copied too, though checkShapes has not tested them.
Sources sourcesOf(const CallInputs& in) {
    Sources sources{in.oldMemberships.data, in.tokenKeys.data, in.profileKeys.data, in.logWeights.data,
                    in.logNormalisers.data, {}};
    for (int k = 0; k < maxComponents; ++k) sources.likelihoods[k] = in.likelihoods[k].data;
    return sources;
}

frame::Fault checkMixstepCall(const CallInputs& inputs) {
    const Sizes sizes = sizesOf(inputs);
    if (Fault fault = checkShapes(inputs, sizes)) return fault;
    return checkKeys(inputs, sizes);
}

}  // namespace mixstep
