// driftgrad(ten inputs) -> 2 x 1 terms, 1 x 1 log term
#include "driftgrad_calls.h"

// Built once, on the first call; later calls hand back the same object, so a reference to it stays
// valid while the fuzzer runs.
const fuzz::Kernel& fuzz::kernel() {
    static const Kernel driftgrad{"driftgrad",
                                  driftgradSizeMax(),
                                  driftgradInputs(),
                                  2,
                                  [](const std::vector<const mxArray*>&) {
                                      // The argument list goes unread because both shapes are
                                      // fixed, whatever sizes the call had.
                                      return std::vector<Shape>{{2, 1}, {1, 1}};
                                  },
                                  driftgradMnemonics()};
    return driftgrad;
}

std::vector<fuzz::Seed> fuzz::seeds() {
    // The seeds vary the output count too: both_flags asks for 0, eligible_only for 1 and the
    // others for 2.
    return {driftgradSeed("all_rows", 2, {{1, 3, 2, 0, 0}}),
            driftgradSeed("share_fixed", 2, {{1, 3, 2, 1, 0}}),
            driftgradSeed("eligible_only", 1, {{1, 3, 2, 0, 1}}),
            driftgradSeed("both_flags", 0, {{1, 3, 2, 1, 1}}),
            driftgradSeed("target_alone", 2, {{2, 1, 2, 0, 0}}),
            driftgradSeed("zero_variance", 2, {{1, 3, 2, 0, 0}}, 0),
            driftgradSeed("first_row_only", 2, {{1, 3, 2, 0, 0}, {3, 1, 3, 0, 0}})};
}
