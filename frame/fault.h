// A broken call limit, described for the caller. Host-free: checks and
// routines build a Fault, the host layer raises it as a host error.
//
// Messages name the tables they speak of in braces, in the routines' own
// terms: "{observations}, row 3: rowKey 3.5 ...". Only the entry layer knows
// which input a table came from; frame::explain, given the kernel's
// declaration (frame/declaration.h), turns "{observations}" into
// "input 1 (observations)".
#pragma once

#include <cstdint>

#include "frame/export.h"

namespace frame {

struct Fault {
    // Checks run per row: an empty Fault must cost nothing to make, so the
    // message is left unset until there is one.
    Fault() : mnemonic(nullptr) {}

    const char* mnemonic;  // null: nothing is wrong
    char message[320];

    explicit operator bool() const { return mnemonic != nullptr; }
};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
Fault makeFault(const char* mnemonic, const char* format, ...);

// A double as a message shows it: NaN, Inf, -Inf, or the fewest digits that
// read back as the same value.
struct Number {
    char text[32];
};
Number number(double value);

// "1 row", "3 rows": a count with its noun in the right number.
struct Counted {
    char text[64];
};
Counted counted(std::int64_t count, const char* one, const char* many);

struct Signature;

// A fault as a host raises it: "rowshare:badKey" and the message with every
// "{name}" of an input of `signature` replaced by "input 4 (name)", of an
// output by "output 2 (name)".
struct Failure {
    char id[64];
    char message[512];
};
KERNELS_EXPORT Failure explain(const Signature& signature, const Fault& fault);

}  // namespace frame
