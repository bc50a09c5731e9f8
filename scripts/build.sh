#!/usr/bin/env bash
# Configures and builds everything into build/ (MEX files in build/mex).
#   scripts/build.sh [CMAKE_OPTION...]   options for the configure step, such as -DKERNELS_BENCH=ON
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKERNELS_REQUIRE_OCTAVE=ON -DKERNELS_TESTS=ON "$@" >/dev/null
cmake --build build -j "$(nproc)"
