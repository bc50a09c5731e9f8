#!/usr/bin/env bash
# The sanitizer suite: builds everything with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (preset "sanitize", build-sanitize/), runs the
# C++ suite there, then the Octave tests with those MEX files.
set -euo pipefail
NO_ARGUMENTS=1 source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"
scripts/octave-asan.sh
