#!/usr/bin/env bash
# Runs every test: the C++ suite and the Octave tests that load the built MEX files,
# then both again under the sanitizers, and a short run of every fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

# The Octave tests must run wherever this script runs, never be skipped.
octave_tests=$(cd build && ctest -N -L octave | sed -n 's/^Total Tests: //p')
if [ "${octave_tests:-0}" -eq 0 ]; then
  echo "test: no Octave tests were configured" >&2
  exit 1
fi
(cd build && ctest --output-on-failure -j "$(nproc)")

# The same suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzzer for a minute from its seeds.
scripts/sanitize.sh
scripts/fuzz.sh 60
