// Octave's native host layer (.oct files): the only code that sees Octave's
// own headers. Like the MEX layer it turns the host's arrays into
// frame::ArrayViews, creates outputs, raises the faults of the host-free
// checks and routines as host errors and gives the routines Octave's
// interrupt as a frame::Stop, from the kernel's frame::Signature.
// Unlike it, nothing is copied: inputs are read in place through const
// access, and outputs are allocated here and handed to Octave as they are.
#pragma once

#include <cstdint>
#include <forward_list>

#include <octave/oct.h>

#include "frame/declaration.h"
#include "frame/fault.h"
#include "host/call_base.h"

// DEFUN_DLD with its installer G<name> visible: Octave looks the installer
// up by name, but its own export macro is empty where Octave was built
// without visibility flags, and this project hides every symbol by default.
#define KERNEL_DEFUN(name, help)                                                                                      \
    extern "C" __attribute__((visibility("default"))) octave_function* G##name(const octave::dynamic_library&, bool); \
    DEFUN_DLD(name, args, nargout, help)

namespace octhost {

class Call : public hostcall::CallBase<Call> {
public:
    // Checks the input and output counts against the signature.
    Call(const frame::Signature& signature, int nargout, const octave_value_list& args);
    ~Call();

    // An uninitialised rows x cols double array for output `slot` (from 1),
    // for a routine that writes every element; owned by the Call until
    // results() hands it over. Without memory for it, KERNEL:outOfMemory.
    double* output(int slot, std::int32_t rows, std::int32_t cols);

    // Raises the fault as an Octave error, or the interrupt as Octave's own
    // builtins do. Octave unwinds with a C++ exception, so the Call frees
    // every output on the way.
    [[noreturn]] void fail(const frame::Fault& fault) const;
    [[noreturn]] void interrupt() const;
    void warnAboutSettings() const;

    // The outputs asked for (at least one), without a copy.
    octave_value_list results();

private:
    friend class hostcall::CallBase<Call>;

    frame::ArrayView view(int input);

    struct Output {
        double* data = nullptr;  // null for a single element, held in scalar
        double scalar;
        std::int32_t rows = 0;
        std::int32_t cols = 0;
        bool made = false;  // not made: an output the caller writes ~
    };

    int nargout_;
    const octave_value_list& args_;
    // What the views point into besides Octave's own arrays and scalars:
    // values held in another form, made arrays. Empty lists cost nothing.
    std::forward_list<NDArray> doubles_;
    std::forward_list<int32NDArray> int32s_;
    Output outputs_[frame::maxOutputs];
};

}  // namespace octhost
