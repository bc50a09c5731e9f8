#!/usr/bin/env bash
# The sharded fits against the fits in one process, on a local cluster of 4 servers
# (scripts/cluster.sh, so as root): scripts/bench_cluster.sh [SCALE...] (default 1 10).
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
scales=("$@")
[ ${#scales[@]} -gt 0 ] || scales=(1 10)
for scale in "${scales[@]}"; do
  [[ $scale =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "bench_cluster: SCALE must be a number: '$scale'" >&2; usage >&2; exit 2; }
done
scripts/setup.sh
scripts/build.sh
state=$PWD/build/bench-cluster
trap 'scripts/cluster.sh down --state "$state"' EXIT
scripts/cluster.sh up 4 --state "$state" --path build/mex
BENCH_STATE=$state BENCH_SCALES="${scales[*]}" \
  octave-cli --no-gui --norc --quiet --no-window-system --no-history \
  --eval "addpath('$PWD/build/mex', '$PWD/bench', '$PWD/examples');
          bench_cluster(getenv('BENCH_STATE'), str2num(getenv('BENCH_SCALES')))"
