#!/usr/bin/env bash
# Benchmarks: the routines under Google Benchmark, then the kernels in Octave, through
# their .oct and their MEX files on each thread count, then what users run (the fits, and
# mixstep in the demo's shape) on one thread and on all, with glibc's allocator as it comes
# and keeping the memory it frees; then the mixture fit to its certified maximum,
# shareModelInputs against the share fit and its steps, exactsum's threads and the fits on a
# busy machine.
#   scripts/bench.sh [--repeats N] [--threads "1 2 8"] [--baseline FOLDER]
# FOLDER: another build's MEX files (its build/mex-only), timed beside these on one thread.
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { echo "usage: scripts/bench.sh [--repeats N] [--threads \"T1 T2 ...\"] [--baseline FOLDER]" >&2; exit 2; }
export BENCH_REPEATS="" BENCH_THREADS="" BENCH_BASELINE=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) sed -n '2,7s/^# \{0,1\}//p' "$0"; exit 0 ;;
    --repeats) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || usage; BENCH_REPEATS=$2; shift 2 ;;
    --threads) [[ "${2:-}" =~ ^[1-9][0-9]*( [1-9][0-9]*)*$ ]] || usage; BENCH_THREADS=$2; shift 2 ;;
    --baseline) [ -f "${2:-}/rowshare.mex" ] || usage; BENCH_BASELINE=$(cd "$2" && pwd); shift 2 ;;
    *) usage ;;
  esac
done
scripts/setup.sh
scripts/build.sh -DKERNELS_BENCH=ON
build/bench/kernel_bench
# The options and paths reach Octave through the environment, never as code.
export BENCH_ROOT=$PWD
octave-cli --no-gui --norc --quiet --no-window-system --no-history \
  --eval "root = getenv('BENCH_ROOT');
          addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'build', 'bench_mex'),
                  fullfile(root, 'build', 'bench_oct'), fullfile(root, 'bench'));
          bench_kernels(sscanf(getenv('BENCH_REPEATS'), '%d'), sscanf(getenv('BENCH_THREADS'), '%d')',
                        getenv('BENCH_BASELINE'))"
# What users run: the fits and mixstep in their shapes, in a fresh process of its own; then
# again in a process that keeps the memory it frees (docs/speed.md, fresh memory).
users() {
  octave-cli --no-gui --norc --quiet --no-window-system --no-history \
    --eval "root = getenv('BENCH_ROOT');
            addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'bench'), fullfile(root, 'examples'));
            bench_users(sscanf(getenv('BENCH_REPEATS'), '%d'))"
}
users
echo "With GLIBC_TUNABLES=$(scripts/cluster.sh tunables):"
GLIBC_TUNABLES=$(scripts/cluster.sh tunables) users
# The mixture fit to its certified maximum on a real corpus and on 1e7 tokens, against an
# independent maximiser and python3-cvxopt.
octave-cli --no-gui --norc --quiet --no-window-system --no-history \
  --eval "root = getenv('BENCH_ROOT');
          addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'bench'));
          bench_mixture_certified(sscanf(getenv('BENCH_REPEATS'), '%d'))"
# The share model's inputs at 7 million rows against its fit, and its steps to the maximum.
octave-cli --no-gui --norc --quiet --no-window-system --no-history \
  --eval "root = getenv('BENCH_ROOT');
          addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'bench'), fullfile(root, 'examples'));
          bench_share_inputs(sscanf(getenv('BENCH_REPEATS'), '%d')); bench_share_iterations()"
# exactsum on each thread count, and both fits under another process's busy threads
# (build/bench/busy_threads), each in a fresh process of its own.
for bench in "bench_exactsum(sscanf(getenv('BENCH_REPEATS'), '%d'))" \
             "bench_load([], sscanf(getenv('BENCH_REPEATS'), '%d'))"; do
  octave-cli --no-gui --norc --quiet --no-window-system --no-history \
    --eval "root = getenv('BENCH_ROOT');
            addpath(fullfile(root, 'build', 'mex'), fullfile(root, 'bench'), fullfile(root, 'examples'));
            $bench"
done
