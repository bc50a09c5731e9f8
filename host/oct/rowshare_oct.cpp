// shares = rowshare(observations, shape, segments, weights)
#include "host/oct/oct_call.h"
#include "rowshare/rowshare_call.h"
#include "rowshare_help.h"

// Runs rowshare natively in Octave; an error in run unwinds through the Call, freeing its buffers.
KERNEL_DEFUN(rowshare, rowshareHelp) {
    octhost::Call call(rowshare::signature, nargout, args);
    rowshare::run(call);
    return call.results();
}
