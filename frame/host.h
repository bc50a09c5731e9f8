// The only code that talks to the host's matrix API. Entry points unpack their
// inputs through a Call, which checks class and size on the way, then create
// outputs and hand plain arrays to the host-free routines.
#pragma once

#include <cstdint>

#include "frame/arrays.h"
#include "frame/fault.h"
#include "mex.h"

#if defined(_MSC_VER)
// MATLAB's mex exports a Windows DLL's entry point through the linker.
#define KERNEL_ENTRY extern "C"
#else
// Octave loads MEX files into one symbol space: only the entry point leaves the file.
#define KERNEL_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace frame {

class Call {
public:
    Call(const char* kernel, int nlhs, mxArray** plhs, int nrhs, const mxArray** prhs);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    void requireCounts(int inputs, int maxOutputs) const;

    // Inputs are numbered from 1, as the caller sees them.
    DoubleInput doubleInput(int input) const;
    Int32Input int32Input(int input) const;
    ShapeInput shapeInput(int input) const;

    // A zero-filled rows x cols double array for output `slot`. Slots the
    // caller did not ask for get an array of their own, freed with the Call,
    // so the routines always have somewhere to write.
    double* output(int slot, std::int32_t rows, std::int32_t cols);

    [[noreturn]] void fail(const Fault& fault) const;
    void failIf(const Fault& fault) const {
        if (fault) fail(fault);
    }

private:
    ShapeInput counts(int input) const;

    const char* kernel_;
    int nlhs_;
    mxArray** plhs_;
    int nrhs_;
    const mxArray** prhs_;
    mxArray* unrequested_[8] = {};
};

}  // namespace frame
