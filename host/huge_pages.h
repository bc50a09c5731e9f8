// Huge pages for a large output, in either host layer.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace hostcall {

// A large output's fresh pages cost more to fault in, and to give back when
// it is freed, than to fill; where the system leaves huge pages to the
// program, ask for them over the whole 2 MiB pages inside the output.
inline void preferHugePages(double* data, std::size_t elements) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t end = begin + elements * sizeof(double);
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1), last = end & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)elements;
#endif
}

}  // namespace hostcall
