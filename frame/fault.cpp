/*
 * Builds the text of faults and turns them into what a host can raise. A check formats its message
 * with makeFault, using number and counted for values that need care in print. Table names stay in
 * braces until explain looks them up in a kernel's signature and composes the final identifier and
 * message.
 */
#include "frame/fault.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/declaration.h"

namespace frame {

// Keeps the mnemonic pointer without copying it, so the string must outlive the fault. A message
// too long for the buffer is cut, still terminated.
Fault makeFault(const char* mnemonic, const char* format, ...) {
    Fault fault;
    fault.mnemonic = mnemonic;
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault.message, sizeof fault.message, format, args);
    va_end(args);
    return fault;
}

Number number(double value) {
    Number shown;
    if (std::isnan(value)) {
        std::snprintf(shown.text, sizeof shown.text, "NaN");
    } else if (std::isinf(value)) {
        std::snprintf(shown.text, sizeof shown.text, value > 0 ? "Inf" : "-Inf");
    } else {
        // Seventeen significant digits identify any double, so the loop ends on an exact match:
        // 3.5 prints as "4" with one digit, fails to read back, and stops at two.
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(shown.text, sizeof shown.text, "%.*g", digits, value);
            if (std::strtod(shown.text, nullptr) == value) break;
        }
    }
    return shown;
}

Counted counted(std::int64_t count, const char* one, const char* many) {
    Counted shown;
    std::snprintf(shown.text, sizeof shown.text, "%lld %s", static_cast<long long>(count), count == 1 ? one : many);
    return shown;
}

namespace {

// How a message names the table `name`: "input 4 (name)", "output 2 (name)", or as it is.
std::string shownName(const Signature& signature, const std::string& name) {
    // Inputs are searched first, so a name that is both an input and an output is shown as the
    // input.
    for (int i = 0; i < signature.inputCount; ++i) {
        if (name == signature.inputs[i].name) return "input " + std::to_string(i + 1) + " (" + name + ")";
    }
    for (int k = 0; k < signature.outputCount; ++k) {
        if (name == signature.outputs[k]) return "output " + std::to_string(k + 1) + " (" + name + ")";
    }
    return name;
}

}  // namespace

Failure explain(const Signature& signature, const Fault& fault) {
    std::string text;
    for (const char* rest = fault.message; *rest;) {
        const char* open = std::strchr(rest, '{');
        const char* close = open ? std::strchr(open, '}') : nullptr;
        // With no complete pair of braces left, the remainder is copied as it is, a lone "{"
        // included.
        if (!close) {
            text += rest;
            break;
        }
        text.append(rest, open);
        text += shownName(signature, std::string(open + 1, close));
        rest = close + 1;
    }
    Failure failure;
    std::snprintf(failure.id, sizeof failure.id, "%s:%s", signature.kernel, fault.mnemonic);
    // Passing the text as an argument keeps a percent sign in it literal; anything past the buffer
    // is cut.
    std::snprintf(failure.message, sizeof failure.message, "%s", text.c_str());
    return failure;
}

}  // namespace frame
