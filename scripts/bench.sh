#!/usr/bin/env bash
# Benchmarks: the routines under Google Benchmark, then the MEX functions in Octave.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh -DKERNELS_BENCH=ON
build/bench/kernel_bench
octave-cli --no-gui --norc --quiet --no-window-system --no-history \
  --eval "addpath('$PWD/build/mex-only'); addpath('$PWD/build/bench_mex'); addpath('$PWD/bench'); bench_kernels($*)"
