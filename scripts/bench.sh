#!/usr/bin/env bash
# Benchmarks: the routines under Google Benchmark, then the kernels in Octave, through
# their .oct and their MEX files on each thread count. Arguments go to bench_kernels.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh -DKERNELS_BENCH=ON
build/bench/kernel_bench
octave-cli --no-gui --norc --quiet --no-window-system --no-history \
  --eval "addpath('$PWD/build/mex', '$PWD/build/bench_mex', '$PWD/build/bench_oct', '$PWD/bench'); bench_kernels($*)"
