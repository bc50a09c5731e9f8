// The MEX host layer: the only code that talks to the host's matrix API. It
// turns the host's arrays into frame::ArrayViews, creates outputs, raises
// the faults of the host-free checks and routines as host errors and gives
// the routines the host's interrupt as a frame::Stop; what an input must be
// and every message come from the kernel's frame::Signature.
#pragma once

#include <cstdint>

#include "frame/declaration.h"
#include "frame/fault.h"
#include "host/call_base.h"
#include "mex.h"

#if defined(_MSC_VER)
// MATLAB's mex exports a Windows DLL's entry point through the linker.
#define KERNEL_ENTRY extern "C"
#else
// Octave loads MEX files into one symbol space: only the entry point leaves the file.
#define KERNEL_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace mexhost {

class Call : public hostcall::CallBase<Call> {
public:
    // Checks the input and output counts against the signature.
    Call(const frame::Signature& signature, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs);
    ~Call();

    // An uninitialised rows x cols double array for output `slot` (from 1),
    // for a routine that writes every element; without memory for it, or in
    // Octave for the copy Octave makes of it on return, the error
    // KERNEL:outOfMemory. Slots the caller did not ask for get an array of
    // their own, freed with the Call, so the routines always have somewhere
    // to write.
    double* output(int slot, std::int32_t rows, std::int32_t cols);

    [[noreturn]] void fail(const frame::Fault& fault) const;
    [[noreturn]] void interrupt() const;
    void warnAboutSettings() const;

private:
    friend class hostcall::CallBase<Call>;

    // The view of input `input` (from 0) that its check needs: a Shape
    // input's counts alone. Without memory for its elements, outOfMemory.
    frame::ArrayView view(int input) const;

    mxArray** plhs_;
    const mxArray** prhs_;
    mxArray* unrequested_[frame::maxOutputs] = {};
    // Octave copies each output a MEX file returns while the output is still
    // alive: room for each copy, held from the output's creation to the
    // call's return, so that a call without it fails before its work.
    void* copyRoom_[frame::maxOutputs] = {};
};

}  // namespace mexhost
