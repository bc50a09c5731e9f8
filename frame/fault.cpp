#include "frame/fault.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace frame {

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

}  // namespace frame
