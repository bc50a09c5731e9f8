#!/usr/bin/env bash
# Runs every test: the C++ suite, the Octave tests that load the built MEX files and the
# sharded fits on a cluster of servers on this machine, then the first two again under the
# sanitizers, the C++ suite under ThreadSanitizer, and a short run of every fuzzer. Every build
# treats warnings as errors (presets ci, asan and tsan of CMakePresets.json); the first is build-ci/,
# so that a developer's build/ (preset default) stays as it was.
set -euo pipefail
NO_ARGUMENTS=1 source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"

# The Octave and cluster tests must run wherever this script runs, never be skipped.
for label in octave cluster; do
  count=$(cd build-ci && ctest -N -L "$label" | sed -n 's/^Total Tests: //p')
  if [ "${count:-0}" -eq 0 ]; then
    echo "test: no $label tests were configured" >&2
    exit 1
  fi
done
# ctest takes the test cluster down after its tests; this catches an interrupted run.
trap 'scripts/cluster.sh down --state build-ci/cluster' EXIT
ctest --preset ci -j "$(nproc)"

# The same suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# the C++ suite with ThreadSanitizer, then each fuzzer for a minute from its seeds.
scripts/sanitize.sh asan
scripts/sanitize.sh tsan
scripts/fuzz.sh 60
