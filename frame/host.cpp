/*
 * Checks the arguments of a MEX call and turns them into plain pointers with 32-bit dimensions. A
 * Call holds the host's argument arrays for one invocation; requireCounts has to come first,
 * because the input accessors index the array list without checking it. Output arrays go either
 * into the host's slots or into the Call's own list, which the destructor frees. A failed check
 * ends in fail, which raises a host error and does not return.
 */
#include "frame/host.h"

#include <cstdio>
#include <cstdlib>

#include "frame/limits.h"

namespace frame {

namespace {

const char* className(const mxArray* array) {
    switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: return "double";
    case mxSINGLE_CLASS: return "single";
    case mxINT8_CLASS: return "int8";
    case mxUINT8_CLASS: return "uint8";
    case mxINT16_CLASS: return "int16";
    case mxUINT16_CLASS: return "uint16";
    case mxINT32_CLASS: return "int32";
    case mxUINT32_CLASS: return "uint32";
    case mxINT64_CLASS: return "int64";
    case mxUINT64_CLASS: return "uint64";
    case mxLOGICAL_CLASS: return "logical";
    case mxCHAR_CLASS: return "char";
    case mxCELL_CLASS: return "cell";
    case mxSTRUCT_CLASS: return "struct";
    case mxFUNCTION_CLASS: return "function handle";
    default: return "unknown";
    }
}

// The trailing space lets the result stand directly before className's. Sparse is tested first, so
// a sparse complex array is called just "sparse".
const char* flavour(const mxArray* array) {
    if (mxIsSparse(array)) return "sparse ";
    if (mxIsComplex(array)) return "complex ";
    return "";
}

}  // namespace

Call::Call(const char* kernel, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
    : kernel_(kernel), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {}

// Slots that were requested, or never created, are still null here and are skipped.
Call::~Call() {
    for (mxArray* array : unrequested_) {
        if (array) mxDestroyArray(array);
    }
}

void Call::requireCounts(int inputs, int maxOutputs) const {
    if (nrhs_ != inputs) {
        fail(makeFault("nrhs", "takes %d inputs, got %d", inputs, nrhs_));
    }
    if (nlhs_ > maxOutputs) {
        fail(makeFault("nlhs", "returns at most %d outputs, %d were asked for", maxOutputs, nlhs_));
    }
}

// For an array of more than two dimensions mxGetN multiplies all but the first, so 2 x 3 x 4
// counts as 2 x 12. The bound on each count makes the narrowing to 32 bits exact.
ShapeInput Call::counts(int input) const {
    const mxArray* array = prhs_[input - 1];
    const std::size_t rows = mxGetM(array);
    const std::size_t cols = mxGetN(array);
    if (rows >= std::size_t(countLimit) || cols >= std::size_t(countLimit)) {
        fail(makeFault("tooLarge", "input %d is %zu x %zu; counts must stay below 2^31", input, rows,
                       cols));
    }
    return {std::int32_t(rows), std::int32_t(cols)};
}

DoubleInput Call::doubleInput(int input) const {
    const mxArray* array = prhs_[input - 1];
    if (!mxIsDouble(array) || mxIsComplex(array) || mxIsSparse(array)) {
        fail(makeFault("badClass", "input %d must be a real full double array, not %s%s", input,
                       flavour(array), className(array)));
    }
    const ShapeInput shape = counts(input);
    // The element total is multiplied in 64 bits, as two counts that each fit in 32 can have a
    // product that doesn't.
    return {static_cast<const double*>(mxGetData(array)), shape.rows, shape.cols,
            std::int64_t{shape.rows} * shape.cols};
}

Int32Input Call::int32Input(int input) const {
    const mxArray* array = prhs_[input - 1];
    // There is no sparse test as in doubleInput: an int32 array can't be sparse.
    if (!mxIsInt32(array) || mxIsComplex(array)) {
        fail(makeFault("badClass", "input %d must be a real int32 array, not %s%s", input,
                       flavour(array), className(array)));
    }
    const ShapeInput shape = counts(input);
    return {static_cast<const std::int32_t*>(mxGetData(array)), shape.rows, shape.cols,
            std::int64_t{shape.rows} * shape.cols};
}

// Takes an array of any class, since only its dimensions are read.
ShapeInput Call::shapeInput(int input) const {
    return counts(input);
}

// Slots count from 1, and unrequested_ has room for slots up to 8.
double* Call::output(int slot, std::int32_t rows, std::int32_t cols) {
    // The dimension list is of the host's own width, 32 or 64 bits.
    const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols)};
    mxArray* array = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    // The host hands over max(nlhs, 1) slots and no more.
    if (slot <= (nlhs_ > 0 ? nlhs_ : 1)) {
        // With nlhs 0 the first output still has a place, which the host shows as ans. With nlhs
        // 1, slot 2 goes to unrequested_[1] instead.
        plhs_[slot - 1] = array;
    } else {
        unrequested_[slot - 1] = array;
    }
    return static_cast<double*>(mxGetData(array));
}

// Needs a fault that is set, because its mnemonic becomes part of the identifier. Names in braces
// go out as they stand; replacing them is explain's work.
void Call::fail(const Fault& fault) const {
    char id[64];
    std::snprintf(id, sizeof id, "%s:%s", kernel_, fault.mnemonic);
    // The message goes through "%s": values in it are never read as a format.
    mexErrMsgIdAndTxt(id, "%s", fault.message);
    std::abort();  // not reached: the host never returns from an error
}

}  // namespace frame
