// One driftgrad or driftgradbatch call, the same steps in every host layer:
// Call is the host layer's (mexhost::Call, octhost::Call), which unpacks,
// checks and creates outputs; the counts are checked when it is made, against
// signature or batchSignature. The routine polls the Call's stop, and a
// stopped call ends in the host's interrupt.
#pragma once

#include "driftgrad/driftgrad_inputs.h"
#include "driftgrad/driftgrad_location_variance_terms.h"

namespace driftgrad {

// driftgrad takes segment row 1; driftgradbatch every row, M0 of them.
enum class Rows { First, All };

template <class Call>
void run(Call& call, Rows rows) {
    const auto in = call.template unpack<Inputs>();
    const std::int32_t segmentCount = rows == Rows::All ? in.shape.rows : 1;
    call.check(checkInputs(in, segmentCount));

    double* terms = call.output(1, 2, segmentCount);
    double* logTerms = call.output(2, 1, segmentCount);
    call.check(locationVarianceTermsChecked(argumentsOf(in, segmentCount, terms, logTerms, call.stop())));
}

}  // namespace driftgrad
