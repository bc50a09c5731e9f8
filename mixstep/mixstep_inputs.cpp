/*
 * Stands between a mixstep call's unpacked tables and the update routine, which indexes them
 * without bounds checks of its own. checkInputs first compares the tables' shapes, then goes
 * through every token's keys, and returns the first fault found or an empty one. argumentsOf
 * afterwards gathers the same tables and the created outputs into the routine's flat argument
 * struct. Both rely on one list that puts the likelihood tables in component order, and on C = K -
 * 2, the number of components in use.
 */
#include "mixstep/mixstep_inputs.h"

#include <cstdio>

#include "frame/limits.h"
#include "frame/tables.h"
#include "parallel/parallel.h"

namespace mixstep {

namespace {

using frame::elementOffset;
using frame::Fault;
using frame::makeFault;

// Pairs a member pointer with the input's name, so a loop over components can pick the table out
// of Inputs, whose fields are in call order, and name it in a fault.
struct Likelihood {
    frame::DoubleTable Inputs::*table;
    const char* name;
};
// Component order: odd components from profile tables, even ones from pair tables.
constexpr Likelihood likelihoods[maxComponents] = {{&Inputs::profileL1, "profileL1"}, {&Inputs::pairL2, "pairL2"},
                                                   {&Inputs::profileL3, "profileL3"}, {&Inputs::pairL4, "pairL4"},
                                                   {&Inputs::profileL5, "profileL5"}, {&Inputs::pairL6, "pairL6"}};

// The first failing check decides the fault. Row counts must match exactly because they serve as
// column strides; surplus columns are accepted.
Fault checkShapes(const Inputs& in) {
    const std::int32_t n = in.tokenKeys.rows, k = in.oldMemberships.cols, v = in.groups.rows;
    if (k < 2 || k > 2 + maxComponents) {
        return makeFault("badShape", "{oldMemberships} has %s; it needs 2 to 8",
                         frame::counted(k, "column", "columns").text);
    }
    // From 0 to 6 after the check above, so it can index likelihoods.
    const int c = k - 2;
    if (in.tokenKeys.cols < 2) return frame::tooFewColumns("tokenKeys", in.tokenKeys.cols, 2);
    if (in.oldMemberships.rows != n) {
        return frame::rowsDiffer("oldMemberships", in.oldMemberships.rows, "tokenKeys", n, "token");
    }
    if (in.profileKeys.cols < 3) return frame::tooFewColumns("profileKeys", in.profileKeys.cols, 3);
    if (in.profileKeys.rows != n) return frame::rowsDiffer("profileKeys", in.profileKeys.rows, "tokenKeys", n, "token");
    if (in.groups.cols < c) {
        return makeFault("badShape", "{groups} has %s; with %d membership columns it needs at least %d",
                         frame::counted(in.groups.cols, "column", "columns").text, k, c);
    }
    if (in.logWeights.rows != v) return frame::rowsDiffer("logWeights", in.logWeights.rows, "groups", v, "group");
    if (in.logWeights.cols < c) {
        return makeFault("badShape", "{logWeights} has %s; with %d membership columns it needs at least %d",
                         frame::counted(in.logWeights.cols, "column", "columns").text, k, c);
    }
    // Counted in elements, so a row or a column will do.
    if (in.logNormalisers.elements < v) {
        return makeFault("badShape", "{logNormalisers} has %s; {groups} gives %s",
                         frame::counted(in.logNormalisers.elements, "element", "elements").text,
                         frame::counted(v, "group", "groups").text);
    }
    // With K = 4 only profileL1 and pairL2 are visited, yet pairL2 is still measured against
    // pairL4's rows: pairL4 supplies R even when component 4 is not in use.
    for (int j = 0; j < c; ++j) {
        const frame::DoubleTable& table = in.*likelihoods[j].table;
        const char* name = likelihoods[j].name;
        // j counts from 0, so an even j is an odd component, read from column 4 of a profile
        // table.
        if (j % 2 == 0) {
            if (table.rows != in.profileL1.rows) {
                return frame::rowsDiffer(name, table.rows, "profileL1", in.profileL1.rows, "profileKey");
            }
            if (table.cols < 4) return frame::tooFewColumns(name, table.cols, 4);
        } else {
            if (table.rows != in.pairL4.rows)
                return frame::rowsDiffer(name, table.rows, "pairL4", in.pairL4.rows, "groupKey");
            // Pair indices are 32-bit.
            if (table.elements >= frame::countLimit) {
                return makeFault("tooLarge", "{%s} has %lld elements; a pair table has fewer than 2^31", name,
                                 static_cast<long long>(table.elements));
            }
        }
    }
    return {};
}

// Every token's keys inside the tables that the components in use read.
Fault checkKeys(const Inputs& in, frame::Stop* stop) {
    const std::int32_t n = in.tokenKeys.rows, v = in.groups.rows, r = in.pairL4.rows;
    const int c = in.oldMemberships.cols - 2;
    // With K = 2 the update only carries columns over and looks up no key.
    if (c == 0) return {};
    // Even components look groupKey up as a pair table row as well.
    const frame::KeyLimit groupLimit =
        c >= 2 && r < v ? frame::KeyLimit{r, "the rows of {pairL4}"} : frame::KeyLimit{v, "the rows of {groups}"};
    // The narrowest pair table in use sets the limit; with one component it stays unset and colKey
    // goes unchecked.
    frame::KeyLimit colLimit{INT32_MAX, nullptr};
    // colLimit points into this buffer, so it has to outlive the checks below.
    char colSource[48] = "";
    for (int j = 1; j < c; j += 2) {
        const frame::DoubleTable& table = in.*likelihoods[j].table;
        if (table.cols < colLimit.value) {
            std::snprintf(colSource, sizeof colSource, "the columns of {%s}", likelihoods[j].name);
            colLimit = {table.cols, colSource};
        }
    }
    const frame::KeyLimit profileLimit{in.profileL1.rows, "the rows of {profileL1}"};
    const std::int32_t* keys = in.tokenKeys.data;
    const std::int32_t* profileKeys = in.profileKeys.data;
    // Tokens in chunks on threads; the fault is the first in token order.
    const frame::parallel::Plan plan = frame::parallel::plan({n, 1.5}, 0, stop);
    return frame::parallel::firstFault(plan, [&](std::int64_t chunk, int) -> Fault {
        const auto last = std::int32_t(plan.split.end(chunk));
        // The split counts from 0 and tokens from 1: a chunk with begin 0 and end 100 covers
        // tokens 1 to 100.
        for (auto i = std::int32_t(plan.split.begin(chunk)) + 1; i <= last; ++i) {
            if (Fault f = frame::checkKey(keys[elementOffset(i, 1, n)], groupLimit, "groupKey", {"tokenKeys", i})) {
                return f;
            }
            if (c >= 2) {
                if (Fault f = frame::checkKey(keys[elementOffset(i, 2, n)], colLimit, "colKey", {"tokenKeys", i})) {
                    return f;
                }
            }
            if (Fault f = frame::checkKey(profileKeys[elementOffset(i, 3, n)], profileLimit, "profileKey",
                                          {"profileKeys", i})) {
                return f;
            }
        }
        return {};
    });
}

}  // namespace

Fault checkInputs(const Inputs& inputs, frame::Stop* stop) {
    // Must come first: the key loop reads columns 1 and 2 of tokenKeys and column 3 of profileKeys
    // with N as the stride.
    if (Fault fault = checkShapes(inputs)) return fault;
    return checkKeys(inputs, stop);
}

Arguments argumentsOf(const Inputs& in, const Outputs& out, frame::Stop* stop) {
    // Filled by position, and many neighbours share a type, so a swapped pair would still compile.
    Arguments a{in.tokenKeys.rows,   in.oldMemberships.cols, in.groups.rows,         in.groups.cols,
                in.pairL4.rows,      in.profileL1.rows,      in.oldMemberships.data, in.tokenKeys.data,
                in.profileKeys.data, in.logWeights.data,     in.logNormalisers.data, {},
                out.memberships,     out.groupTotals,        out.logProportionTerm,  out.logLikelihoodTerm,
                out.entropyTerm};
    // All six pointers are passed on, unchecked tables included; the update reads only the first
    // C.
    for (int j = 0; j < maxComponents; ++j) a.likelihoods[j] = (in.*likelihoods[j].table).data;
    a.objectiveState = out.objectiveState;
    a.groupLogLikelihood = out.groupLogLikelihood;
    a.groupGradient = out.groupGradient;
    a.groupCurvature = out.groupCurvature;
    a.stop = stop;
    return a;
}

}  // namespace mixstep
