#include "frame/fault.h"

#include <cstdarg>
#include <cstdio>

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

}  // namespace frame
