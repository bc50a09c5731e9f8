// One mixstep call, the same steps in every host layer: Call is the host
// layer's (mexhost::Call, octhost::Call), which unpacks, checks and creates
// outputs; the counts are checked when it is made. The routines poll the
// Call's stop, and a stopped call ends in the host's interrupt. The exact
// sum's state and each of the group sums cost their time only when the
// caller asks for them.
#pragma once

#include "frame/exact_sum.h"
#include "mixstep/mixstep_inputs.h"
#include "mixstep/mixstep_update_memberships.h"

namespace mixstep {

template <class Call>
void run(Call& call) {
    const auto in = call.template unpack<Inputs>();
    call.check(checkInputs(in, call.stop()));

    const std::int32_t v = in.groups.rows, c = in.oldMemberships.cols - 2;
    // Braced initialisers run left to right: outputs are created in order.
    const Outputs out{call.output(1, in.tokenKeys.rows, in.oldMemberships.cols),
                      call.output(2, v, in.groups.cols),
                      call.requested(3) ? call.output(3, 1, 1) : nullptr,
                      call.requested(4) ? call.output(4, 1, 1) : nullptr,
                      call.requested(5) ? call.output(5, 1, 1) : nullptr,
                      call.requested(6) ? call.output(6, frame::ExactSum::stateSize, 1) : nullptr,
                      call.requested(7) ? call.output(7, v, 1) : nullptr,
                      call.requested(8) ? call.output(8, v, c) : nullptr,
                      call.requested(9) ? call.output(9, v, c * (c + 1) / 2) : nullptr};
    call.check(updateMemberships(argumentsOf(in, out, call.stop())));
}

}  // namespace mixstep
