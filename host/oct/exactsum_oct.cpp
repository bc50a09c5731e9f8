// [sums, states] = exactsum(values, states)
#include "exactsum/exactsum_call.h"
#include "exactsum_help.h"
#include "host/oct/oct_call.h"

// Runs exactsum natively in Octave; results() comes last, moving the outputs out of the Call.
KERNEL_DEFUN(exactsum, exactsumHelp) {
    octhost::Call call(exactsum::signature, nargout, args);
    exactsum::run(call);
    return call.results();
}
