// One rowshare call, the same steps in every host layer: Call is the host
// layer's (mexhost::Call, octhost::Call), which unpacks, checks and creates
// outputs; the counts are checked when it is made. The routine polls the
// Call's stop, and a stopped call ends in the host's interrupt.
#pragma once

#include "rowshare/rowshare_inputs.h"
#include "rowshare/rowshare_normalize_segment_shares.h"

namespace rowshare {

template <class Call>
void run(Call& call) {
    const auto in = call.template unpack<Inputs>();
    call.check(checkInputs(in));

    double* shares = call.output(1, in.observations.rows, in.observations.cols);
    call.check(normalizeSegmentSharesChecked({in.observations, in.segments, in.weights, shares, 0, call.stop()}));
}

}  // namespace rowshare
