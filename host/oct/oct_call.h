// Octave's native host layer (.oct files): the only code that sees Octave's
// own headers. Like the MEX layer it turns the host's arrays into
// frame::ArrayViews, creates outputs, raises the faults of the host-free
// checks and routines as host errors and gives the routines Octave's
// interrupt as a frame::Stop, from the kernel's frame::Signature.
// Unlike it, nothing is copied: inputs are read in place through const
// access, and outputs are allocated here and handed to Octave as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <forward_list>

#include <octave/oct.h>

#include "frame/declaration.h"
#include "frame/fault.h"
#include "frame/setting_warnings.h"
#include "frame/stop.h"

// DEFUN_DLD with its installer G<name> visible: Octave looks the installer
// up by name, but its own export macro is empty where Octave was built
// without visibility flags, and this project hides every symbol by default.
#define KERNEL_DEFUN(name, help)                                                                                      \
    extern "C" __attribute__((visibility("default"))) octave_function* G##name(const octave::dynamic_library&, bool); \
    DEFUN_DLD(name, args, nargout, help)

namespace octhost {

class Call {
public:
    // Checks the input and output counts against the signature.
    Call(const frame::Signature& signature, int nargout, const octave_value_list& args);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Every input, class- and count-checked in input order, into the
    // kernel's input struct. Its tables point into the inputs themselves.
    template <class Inputs>
    Inputs unpack() {
        frame::ArrayView views[frame::maxInputs];
        for (int i = 0; i < args_.length(); ++i) views[i] = view(i);
        Inputs inputs{};
        check(frame::unpack(signature_, views, inputs));
        return inputs;
    }

    // An uninitialised rows x cols double array for output `slot` (from 1),
    // for a routine that writes every element; owned by the Call until
    // results() hands it over. Without memory for it, KERNEL:outOfMemory.
    double* output(int slot, std::int32_t rows, std::int32_t cols);
    // Whether the caller asked for output `slot` (from 1); output 1 always.
    bool requested(int slot) const { return slot <= std::max(nargout_, 1); }

    // Octave's interrupt, for the routines to poll on the calling thread.
    frame::Stop* stop() { return &stop_; }

    // A stopped call ends in Octave's interrupt, whatever its fault says.
    // Pending setting warnings are issued first, here on the calling thread.
    void check(const frame::Fault& fault) const {
        if (frame::settingWarningPending()) warnAboutSettings();
        if (stop_.requested()) interrupt();
        if (fault) fail(fault);
    }
    // Raises the fault as an Octave error, or the interrupt as Octave's own
    // builtins do. Octave unwinds with a C++ exception, so the Call frees
    // every output on the way.
    [[noreturn]] void fail(const frame::Fault& fault) const;
    [[noreturn]] void interrupt() const;
    void warnAboutSettings() const;

    // The outputs asked for (at least one), without a copy.
    octave_value_list results();

private:
    frame::ArrayView view(int input);

    struct Output {
        double* data = nullptr;  // null for a single element, held in scalar
        double scalar;
        std::int32_t rows = 0;
        std::int32_t cols = 0;
    };

    const frame::Signature& signature_;
    frame::Stop stop_;
    int nargout_;
    const octave_value_list& args_;
    // What the views point into besides Octave's own arrays and scalars:
    // values held in another form, made arrays. Empty lists cost nothing.
    std::forward_list<NDArray> doubles_;
    std::forward_list<int32NDArray> int32s_;
    Output outputs_[8];
};

}  // namespace octhost
