// driftgradbatch(ten inputs) -> 2 x M0 terms, 1 x M0 log terms
#include "driftgrad_calls.h"

const fuzz::Kernel& fuzz::kernel() {
    static const Kernel driftgradbatch{"driftgradbatch",
                                       driftgradSizeMax(),
                                       driftgradInputs(),
                                       2,
                                       [](const std::vector<const mxArray*>& in) {
                                           // The first input's row count sets the width of both
                                           // outputs: 4 rows give 2 x 4 and 1 x 4, and 0 rows give
                                           // 2 x 0 and 1 x 0.
                                           const std::size_t m0 = mxGetM(in[0]);
                                           return std::vector<Shape>{{2, m0}, {1, m0}};
                                       },
                                       driftgradMnemonics()};
    return driftgradbatch;
}

std::vector<fuzz::Seed> fuzz::seeds() {
    // Between them the seeds ask for 2, 1 and 0 outputs, and no_segments passes an empty list.
    return {driftgradSeed("every_mode", 2, {{1, 3, 2, 0, 0}, {1, 3, 2, 1, 0}, {1, 3, 2, 0, 1}, {1, 3, 2, 1, 1}}),
            driftgradSeed("targets", 1, {{1, 3, 1, 0, 0}, {2, 2, 3, 1, 0}, {2, 1, 2, 0, 1}}),
            driftgradSeed("no_segments", 2, {}), driftgradSeed("zero_variance", 0, {{1, 2, 1, 0, 0}}, 0)};
}
