// The MEX host layer: the only code that talks to the host's matrix API. It
// turns the host's arrays into frame::ArrayViews, creates outputs, raises
// the faults of the host-free checks and routines as host errors and gives
// the routines the host's interrupt as a frame::Stop; what an input must be
// and every message come from the kernel's frame::Signature.
#pragma once

#include <cstdint>

#include "frame/declaration.h"
#include "frame/fault.h"
#include "frame/setting_warnings.h"
#include "frame/stop.h"
#include "mex.h"

#if defined(_MSC_VER)
// MATLAB's mex exports a Windows DLL's entry point through the linker.
#define KERNEL_ENTRY extern "C"
#else
// Octave loads MEX files into one symbol space: only the entry point leaves the file.
#define KERNEL_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace mexhost {

class Call {
public:
    // Checks the input and output counts against the signature.
    Call(const frame::Signature& signature, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Every input, class- and count-checked in input order, into the
    // kernel's input struct.
    template <class Inputs>
    Inputs unpack() const {
        frame::ArrayView views[frame::maxInputs];
        // The constructor checked that nrhs_ is the signature's input count.
        for (int i = 0; i < nrhs_; ++i) views[i] = view(i);
        Inputs inputs{};
        check(frame::unpack(signature_, views, inputs));
        return inputs;
    }

    // An uninitialised rows x cols double array for output `slot` (from 1),
    // for a routine that writes every element; without memory for it, the
    // error KERNEL:outOfMemory. Slots the caller did not ask for get an
    // array of their own, freed with the Call, so the routines always have
    // somewhere to write.
    double* output(int slot, std::int32_t rows, std::int32_t cols);
    // Whether the caller asked for output `slot` (from 1); output 1 always.
    bool requested(int slot) const { return slot <= (nlhs_ > 0 ? nlhs_ : 1); }

    // The host's interrupt, for the routines to poll on the calling thread.
    frame::Stop* stop() { return &stop_; }

    // A stopped call ends in the host's interrupt, whatever its fault says.
    // Pending setting warnings are issued first, here on the calling thread.
    void check(const frame::Fault& fault) const {
        if (frame::settingWarningPending()) warnAboutSettings();
        if (stop_.requested()) interrupt();
        if (fault) fail(fault);
    }
    [[noreturn]] void fail(const frame::Fault& fault) const;
    [[noreturn]] void interrupt() const;
    void warnAboutSettings() const;

private:
    // The view of input `input` (from 0) that its check needs: a Shape
    // input's counts alone. Without memory for its elements, outOfMemory.
    frame::ArrayView view(int input) const;

    const frame::Signature& signature_;
    frame::Stop stop_;
    int nlhs_;
    mxArray** plhs_;
    int nrhs_;
    const mxArray** prhs_;
    mxArray* unrequested_[8] = {};
};

}  // namespace mexhost
