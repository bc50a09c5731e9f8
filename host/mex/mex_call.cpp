#include "host/mex/mex_call.h"

#include <climits>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "host/huge_pages.h"
#include "parallel/parallel.h"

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

// Rows, columns as the product of every dimension after the first, and the
// extents of an array of more than 2 dimensions.
void setCounts(const mxArray* array, frame::ArrayView& view) {
    view.rows = mxGetM(array);
    // In Octave this makes the array's dimension list, which mxGetN then reads.
    const std::size_t dimensions = mxGetNumberOfDimensions(array);
    view.cols = mxGetN(array);
    if (dimensions <= 2) return;
    view.dimensions = dimensions < std::size_t(INT_MAX) ? int(dimensions) : INT_MAX;
    const mwSize* extents = mxGetDimensions(array);
    for (std::size_t d = 0; d < dimensions && d < std::size_t(frame::namedDimensions); ++d) {
        view.extents[d] = std::uint64_t(extents[d]);
    }
}

}  // namespace

// What a small call costs is mostly these calls, so each input is asked only
// what its check needs. In Octave, mxGetClassID compares class names, the
// dimension list is allocated for the call and mxGetM is the dearest of the
// rest: the class is named only when it is not the expected one, and a
// single element is 1 x 1 without the counts (neither host keeps trailing
// dimensions of 1).
frame::ArrayView Call::view(int input) const {
    using frame::ArrayClass;
    const mxArray* array = prhs_[input];
    const frame::Expect expect = signature_.inputs[input].expect;
    frame::ArrayView view{nullptr, ArrayClass::Other, false, false, 1, 1};
    if (mxGetNumberOfElements(array) != 1) setCounts(array, view);
    if (expect == frame::Expect::Shape) return view;
    if (expect == frame::Expect::Int32 && mxIsInt32(array)) {
        view.arrayClass = ArrayClass::Int32;
    } else {
        view.arrayClass = mxIsDouble(array) ? ArrayClass::Double : classOf(array);
    }
    // Neither host has sparse integers.
    view.sparse = view.arrayClass != ArrayClass::Int32 && mxIsSparse(array);
    view.complex = mxIsComplex(array);
    // Only the elements of the classes an input may have: the host cannot
    // give the data of every class (a function handle has none).
    const bool readable =
        !view.sparse && (view.arrayClass == ArrayClass::Double || view.arrayClass == ArrayClass::Int32);
    // Octave makes a value held in another form, such as a range, an array here.
    if (readable && !hostHadMemory([&] { view.data = mxGetData(array); })) {
        fail(frame::inputOutOfMemory(signature_, input + 1, view.rows, view.cols));
    }
    return view;
}

Call::Call(const frame::Signature& signature, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs)
    : CallBase(signature, &interruptPending, nlhs), plhs_(plhs), prhs_(prhs) {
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
    for (void* room : copyRoom_) ::operator delete(room);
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
    double* data = static_cast<double*>(mxGetData(array));
    hostcall::preferHugePages(data, std::size_t(rows) * std::size_t(cols));
#if defined(HAVE_OCTAVE)
    // Taken from the allocator Octave's arrays take their elements from, and
    // never touched: the room costs address space, not memory.
    if (requested(slot)) {
        const std::size_t bytes = std::size_t(rows) * std::size_t(cols) * sizeof(double);
        copyRoom_[slot - 1] = ::operator new(bytes, std::nothrow);
        if (!copyRoom_[slot - 1]) fail(frame::outputCopyOutOfMemory(signature_, slot, rows, cols));
    }
#endif
    return data;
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
