#include "host/mex/mex_call.h"

#include <cstdlib>

namespace mexhost {

namespace {

frame::ArrayClass classOf(const mxArray* array) {
    using frame::ArrayClass;
    switch (mxGetClassID(array)) {
    case mxDOUBLE_CLASS: return ArrayClass::Double;
    case mxSINGLE_CLASS: return ArrayClass::Single;
    case mxINT8_CLASS: return ArrayClass::Int8;
    case mxUINT8_CLASS: return ArrayClass::UInt8;
    case mxINT16_CLASS: return ArrayClass::Int16;
    case mxUINT16_CLASS: return ArrayClass::UInt16;
    case mxINT32_CLASS: return ArrayClass::Int32;
    case mxUINT32_CLASS: return ArrayClass::UInt32;
    case mxINT64_CLASS: return ArrayClass::Int64;
    case mxUINT64_CLASS: return ArrayClass::UInt64;
    case mxLOGICAL_CLASS: return ArrayClass::Logical;
    case mxCHAR_CLASS: return ArrayClass::Char;
    case mxCELL_CLASS: return ArrayClass::Cell;
    case mxSTRUCT_CLASS: return ArrayClass::Struct;
    case mxFUNCTION_CLASS: return ArrayClass::FunctionHandle;
    default: return ArrayClass::Other;
    }
}

}  // namespace

frame::ArrayView viewOf(const mxArray* array) {
    const frame::ArrayClass arrayClass = classOf(array);
    const bool sparse = mxIsSparse(array);
    // Only the elements of the classes an input may have: the host cannot
    // give the data of every class (a function handle has none).
    const bool readable =
        !sparse && (arrayClass == frame::ArrayClass::Double || arrayClass == frame::ArrayClass::Int32);
    return {
        readable ? mxGetData(array) : nullptr, arrayClass, mxIsComplex(array), sparse, mxGetM(array), mxGetN(array)};
}

Call::Call(const frame::Signature& signature, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
    : signature_(signature), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {
    check(frame::checkCounts(signature, nrhs, nlhs));
}

Call::~Call() {
    for (mxArray* array : unrequested_) {
        if (array) mxDestroyArray(array);
    }
}

double* Call::output(int slot, std::int32_t rows, std::int32_t cols) {
    // The dimension list is of the host's own width, 32 or 64 bits.
    const mwSize dims[2] = {static_cast<mwSize>(rows), static_cast<mwSize>(cols)};
    mxArray* array = mxCreateNumericArray(2, dims, mxDOUBLE_CLASS, mxREAL);
    // The host hands over max(nlhs, 1) slots and no more.
    if (slot <= (nlhs_ > 0 ? nlhs_ : 1)) {
        plhs_[slot - 1] = array;
    } else {
        unrequested_[slot - 1] = array;
    }
    return static_cast<double*>(mxGetData(array));
}

void Call::fail(const frame::Fault& fault) const {
    const frame::Failure failure = frame::explain(signature_, fault);
    // The message goes through "%s": values in it are never read as a format.
    mexErrMsgIdAndTxt(failure.id, "%s", failure.message);
    std::abort();  // not reached: the host never returns from an error
}

}  // namespace mexhost
