/*
 * Compares the row and column counts of the inputs in a fixed order and returns the first misfit,
 * or an empty fault when all fit.
 */
#include "rowshare/rowshare_inputs.h"

#include "frame/limits.h"

namespace rowshare {

frame::Fault checkInputs(const Inputs& in) {
    if (in.observations.cols < 5) return frame::tooFewColumns("observations", in.observations.cols, 5);
    if (in.segments.rows != in.shape.rows) {
        return frame::rowsDiffer("segments", in.segments.rows, "shape", in.shape.rows, "segment");
    }
    if (in.segments.cols < 4) return frame::tooFewColumns("segments", in.segments.cols, 4);
    return {};
}

}  // namespace rowshare
