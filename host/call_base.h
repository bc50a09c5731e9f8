// What the host layers' Calls (mexhost::Call, octhost::Call) have in common:
// unpacking, the outputs asked for, the Stop and how a fault or a stop ends
// a call. Host is the layer's Call, which derives from CallBase<Host> and
// gives view(input), fail(fault), interrupt() and warnAboutSettings().
#pragma once

#include <algorithm>

#include "frame/declaration.h"
#include "frame/fault.h"
#include "frame/setting_warnings.h"
#include "frame/stop.h"

namespace hostcall {

template <class Host>
class CallBase {
public:
    CallBase(const CallBase&) = delete;
    CallBase& operator=(const CallBase&) = delete;

    // Every input, class- and count-checked in input order, into the
    // kernel's input struct. The Call's constructor has checked the counts.
    template <class Inputs>
    Inputs unpack() {
        frame::ArrayView views[frame::maxInputs];
        for (int i = 0; i < signature_.inputCount; ++i) views[i] = host().view(i);
        Inputs inputs{};
        check(frame::unpack(signature_, views, inputs));
        return inputs;
    }

    // Whether the caller asked for output `slot` (from 1) and will keep it
    // (Octave tells the .oct layer of the outputs written ~); output 1 always.
    bool requested(int slot) const { return slot == 1 || (slot <= outputsAsked_ && !((ignored_ >> slot) & 1u)); }

    // The host's interrupt, for the routines to poll on the calling thread.
    frame::Stop* stop() { return &stop_; }

    // A stopped call ends in the host's interrupt, whatever its fault says.
    // Pending setting warnings are issued first, here on the calling thread.
    void check(const frame::Fault& fault) const {
        if (frame::settingWarningPending()) host().warnAboutSettings();
        if (stop_.requested()) host().interrupt();
        if (fault) host().fail(fault);
    }

protected:
    // pending: the host's own test for an interrupt, asked on this thread.
    CallBase(const frame::Signature& signature, bool (*pending)(), int outputsAsked)
        : signature_(signature), stop_(pending), outputsAsked_(outputsAsked) {}
    ~CallBase() = default;
    // Output `slot` (from 2) is asked for only to be thrown away.
    void ignore(int slot) {
        if (slot >= 2 && slot < 32) ignored_ |= 1u << slot;
    }

    const frame::Signature& signature_;

private:
    Host& host() { return static_cast<Host&>(*this); }
    const Host& host() const { return static_cast<const Host&>(*this); }

    frame::Stop stop_;
    int outputsAsked_;
    unsigned ignored_ = 0;
};

}  // namespace hostcall
