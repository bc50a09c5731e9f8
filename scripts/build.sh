#!/usr/bin/env bash
# Configures and builds everything into build/ (MEX files in build/mex) with the
# preset "default" (CMakePresets.json).
#   scripts/build.sh [CMAKE_OPTION...]   options for the configure step, such as -DKERNELS_BENCH=ON
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
cmake --preset default "$@"
cmake --build --preset default -j "$(nproc)"
