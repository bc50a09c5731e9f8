// The benchmark's reference points (see reference_calls.h) as .oct files,
// each named by REFERENCE_NAME.
#include "bench/reference_calls.h"
#include "host/oct/oct_call.h"

// The name passes through one more macro so that it is expanded before
// KERNEL_DEFUN pastes it into the function's symbols.
#define REFERENCE_DEFUN(name) KERNEL_DEFUN(name, "A reference point of the benchmark.")

REFERENCE_DEFUN(REFERENCE_NAME) {
    octhost::Call call(reference::signature, nargout, args);
    reference::run(call);
    return call.results();
}
