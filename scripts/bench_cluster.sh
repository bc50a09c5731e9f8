#!/usr/bin/env bash
# The sharded fits against the fits in one process, on a local cluster of 4 servers
# (scripts/cluster.sh, so as root):
#   scripts/bench_cluster.sh [SCALE...]     the demo's data at each SCALE (default 1 10)
#   scripts/bench_cluster.sh --scaling [SHARE_SCALE MIXTURE_SCALE [ROUNDS]]
#                                           strong and weak scaling (bench/bench_scaling.m):
#                                           servers of 3 cores each, against this process
#                                           on 3 cores of its own (default 250 400 5)
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
scaling=no
if [ "${1:-}" = --scaling ]; then
  scaling=yes
  shift
fi
scales=("$@")
if [ ${#scales[@]} -eq 0 ]; then
  if [ $scaling = yes ]; then scales=(250 400 5); else scales=(1 10); fi
fi
for scale in "${scales[@]}"; do
  [[ $scale =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "bench_cluster: SCALE must be a number: '$scale'" >&2; usage >&2; exit 2; }
done
scripts/setup.sh
scripts/build.sh
state=$PWD/build/bench-cluster
trap 'scripts/cluster.sh down --state "$state"' EXIT
# This process keeps the memory it frees, as the servers do.
octave=(env GLIBC_TUNABLES="$(scripts/cluster.sh tunables)"
        octave-cli --no-gui --norc --quiet --no-window-system --no-history)
if [ $scaling = yes ]; then
  [ ${#scales[@]} -le 3 ] || { usage >&2; exit 2; }
  cores=3
  scripts/cluster.sh up 4 --cpus $cores --state "$state" --path build/mex
  # The baseline in this process, on cores of its own as each server is.
  BENCH_STATE=$state BENCH_ARGS="${scales[*]}" MEXKERNELS_NUM_THREADS=$cores \
    taskset -c "$(scripts/cluster.sh cpus --state "$state")" "${octave[@]}" \
    --eval "addpath('$PWD/build/mex', '$PWD/bench', '$PWD/examples');
            args = num2cell(str2num(getenv('BENCH_ARGS')));
            bench_scaling(getenv('BENCH_STATE'), args{:})"
else
  scripts/cluster.sh up 4 --state "$state" --path build/mex
  BENCH_STATE=$state BENCH_SCALES="${scales[*]}" "${octave[@]}" \
    --eval "addpath('$PWD/build/mex', '$PWD/bench', '$PWD/examples');
            bench_cluster(getenv('BENCH_STATE'), str2num(getenv('BENCH_SCALES')))"
fi
