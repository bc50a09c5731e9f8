#include "host/mex/mex_call.h"

#include <cstdlib>

#include "frame/parallel.h"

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

// What a small call costs is mostly these calls, so each input is asked only
// what its check needs. In Octave, mxGetClassID compares class names,
// mxGetN allocates a dimension list for the call and mxGetM is the dearest
// of the rest: the class is named only when it is not the expected one, a
// scalar's counts follow from its element count, and the column count of
// any other array with rows too.
frame::ArrayView viewOf(const mxArray* array, frame::Expect expect) {
    using frame::ArrayClass;
    const std::uint64_t elements = mxGetNumberOfElements(array);
    std::uint64_t rows = 1, cols = 1;
    if (elements != 1) {
        rows = mxGetM(array);
        // The product of every dimension after the first, as mxGetN gives it.
        cols = rows > 0 ? elements / rows : mxGetN(array);
    }
    if (expect == frame::Expect::Shape) return {nullptr, ArrayClass::Other, false, false, rows, cols};
    ArrayClass arrayClass;
    if (expect == frame::Expect::Int32 && mxIsInt32(array)) {
        arrayClass = ArrayClass::Int32;
    } else {
        arrayClass = mxIsDouble(array) ? ArrayClass::Double : classOf(array);
    }
    // Neither host has sparse integers.
    const bool sparse = arrayClass != ArrayClass::Int32 && mxIsSparse(array);
    // Only the elements of the classes an input may have: the host cannot
    // give the data of every class (a function handle has none).
    const bool readable = !sparse && (arrayClass == ArrayClass::Double || arrayClass == ArrayClass::Int32);
    return {readable ? mxGetData(array) : nullptr, arrayClass, mxIsComplex(array), sparse, rows, cols};
}

Call::Call(const frame::Signature& signature, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
    : signature_(signature), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {
    // The worker threads run the kernels' library, which may go with this
    // file: the host stops them before it unloads the file (clear mex, clear
    // all, a rebuilt file, quit), and the next parallel call starts them anew.
    mexAtExit(&frame::parallel::stopWorkers);
    check(frame::checkCounts(signature, nrhs, nlhs));
}

Call::~Call() {
    for (mxArray* array : unrequested_) {
        if (array) mxDestroyArray(array);
    }
}

double* Call::output(int slot, std::int32_t rows, std::int32_t cols) {
    // Uninitialised: the routine writes every element, first touching a large
    // output from the threads that fill it, so the host need not zero it.
    mxArray* array =
        mxCreateUninitNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxDOUBLE_CLASS, mxREAL);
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
