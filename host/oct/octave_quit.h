// Octave's interrupt (Ctrl-C) as both host layers take it in Octave, from
// Octave's own quit.h: the MEX files are loaded into Octave's process, whose
// libraries hold the same state, so the MEX layer includes this too.
#pragma once

#include <octave/quit.h>

namespace octavequit {

// Octave's signal handler counts Ctrl-C in octave_interrupt_state (> 0:
// pending). A plain read: only the interpreter's thread, the caller's, asks.
inline bool interruptPending() { return octave_interrupt_state > 0; }

// Leaves the call as Octave's own builtins leave at Ctrl-C: octave_quit()
// takes the pending interrupt and throws octave::interrupt_exception, which
// unwinds to the prompt, freeing the call's outputs on its way.
[[noreturn]] inline void raiseInterrupt() {
    octave_quit();
    // Nothing was left to take (the interrupt was taken meanwhile): stop all the same.
    throw octave::interrupt_exception();
}

}  // namespace octavequit
