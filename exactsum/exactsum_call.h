// One exactsum call, the same steps in every host layer: Call is the host
// layer's (mexhost::Call, octhost::Call), which unpacks, checks and creates
// outputs; the counts are checked when it is made. The routine polls the
// Call's stop, and a stopped call ends in the host's interrupt.
#pragma once

#include "exactsum/exactsum_inputs.h"
#include "frame/exact_sum.h"

namespace exactsum {

template <class Call>
void run(Call& call) {
    const auto in = call.template unpack<Inputs>();
    call.check(checkInputs(in));

    const std::int32_t columns = columnCount(in);
    double* sums = call.output(1, 1, columns);
    double* states = call.output(2, frame::ExactSum::stateSize, columns);
    call.check(sumColumns({in, sums, states, 0, call.stop()}));
}

}  // namespace exactsum
