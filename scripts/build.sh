#!/usr/bin/env bash
# Configures and builds everything into build/ (MEX files in build/mex).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKERNELS_REQUIRE_OCTAVE=ON -DKERNELS_TESTS=ON "$@" >/dev/null
cmake --build build -j "$(nproc)"
