// A broken call limit, described for the caller. Host-free: checks build a
// Fault and the entry layer turns it into a host error.
#pragma once

namespace frame {

struct Fault {
    // Checks run per row: an empty Fault must cost nothing to make, so the
    // message is left unset until there is one.
    Fault() : mnemonic(nullptr) {}

    const char* mnemonic;  // null: nothing is wrong
    char message[240];

    explicit operator bool() const { return mnemonic != nullptr; }
};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
Fault makeFault(const char* mnemonic, const char* format, ...);

}  // namespace frame
