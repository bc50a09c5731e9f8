#include "host/mex/mex_call.h"

#include <cstdlib>
#include <new>

#include "frame/parallel.h"

#if defined(HAVE_OCTAVE)  // Octave's mex.h
#include "host/oct/octave_quit.h"
#else
// MATLAB documents no way for a MEX file to see Ctrl-C. Its libut (link with
// -lut) has the undocumented bool utIsInterruptPending(void), true from
// Ctrl-C until MATLAB has handled it; MATLAB itself never stops a MEX file.
extern "C" bool utIsInterruptPending(void);
#endif

namespace mexhost {

namespace {

bool interruptPending() {
#if defined(HAVE_OCTAVE)
    return octavequit::interruptPending();
#else
    return utIsInterruptPending();
#endif
}

// Runs ask(), a call of the host's that allocates; false where the host had
// no memory for it. Octave's mx functions raise an error without identifier
// when malloc fails and throw std::bad_alloc when new does, as the stand-in
// host's do. (MATLAB ends a MEX file whose mx function finds no memory with
// its own error.)
template <class Ask>
bool hostHadMemory(Ask&& ask) {
    try {
        ask();
        return true;
    } catch (const std::bad_alloc&) {
#if defined(HAVE_OCTAVE)
    } catch (const octave::execution_exception&) {
#endif
    }
    return false;
}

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
frame::ArrayView Call::view(int input) const {
    using frame::ArrayClass;
    const mxArray* array = prhs_[input];
    const frame::Expect expect = signature_.inputs[input].expect;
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
    // Octave makes a value held in another form, such as a range, an array here.
    const void* data = nullptr;
    if (readable && !hostHadMemory([&] { data = mxGetData(array); })) {
        fail(frame::inputOutOfMemory(signature_, input + 1, rows, cols));
    }
    return {data, arrayClass, mxIsComplex(array), sparse, rows, cols};
}

Call::Call(const frame::Signature& signature, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
    : signature_(signature), stop_(&interruptPending), nlhs_(nlhs), plhs_(plhs), nrhs_(nrhs), prhs_(prhs) {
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
    mxArray* array = nullptr;
    if (!hostHadMemory([&] {
            array = mxCreateUninitNumericMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxDOUBLE_CLASS,
                                                mxREAL);
        })) {
        fail(frame::outputOutOfMemory(signature_, slot, rows, cols));
    }
    // The host hands over max(nlhs, 1) slots and no more.
    if (requested(slot)) {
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

void Call::warnAboutSettings() const {
    char message[512];
    while (frame::takeSettingWarning(message, sizeof message)) {
        mexWarnMsgIdAndTxt(frame::settingWarningId, "%s", message);
    }
}

void Call::interrupt() const {
#if defined(HAVE_OCTAVE)
    octavequit::raiseInterrupt();
#else
    // MATLAB cannot be made to take the interrupt from here: the call ends
    // in an error, the interrupt left pending for MATLAB to handle after it
    // (not tried: there is no MATLAB on our machines).
    fail(frame::makeFault("interrupted", "stopped by Ctrl-C before its end; no output was made"));
#endif
}

}  // namespace mexhost
