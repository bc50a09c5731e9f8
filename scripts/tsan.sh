#!/usr/bin/env bash
# The C++ suite, the thread tests among it, built with clang under
# ThreadSanitizer (preset "tsan", build-tsan/).
set -euo pipefail
NO_ARGUMENTS=1 source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)"
ctest --preset tsan -j "$(nproc)"
