#!/usr/bin/env bash
# The Octave tests in the real host with the sanitized MEX files of
# build-sanitize/: Octave itself is not instrumented, so the sanitizer runtime
# of the compiler that built them is preloaded, and leak detection is off
# (Octave's own allocations are not ours).
set -euo pipefail
NO_ARGUMENTS=1 source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/../build-sanitize"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' CMakeCache.txt)
runtime=$("$compiler" -print-file-name=libclang_rt.asan-x86_64.so)
if [ ! -f "$runtime" ]; then
  echo "octave-asan: no AddressSanitizer runtime for $compiler" >&2
  exit 1
fi
octave_tests=$(ctest -N -L octave | sed -n 's/^Total Tests: //p')
if [ "${octave_tests:-0}" -eq 0 ]; then
  echo "octave-asan: no Octave tests were configured" >&2
  exit 1
fi
LD_PRELOAD="$runtime" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L octave --output-on-failure -j "$(nproc)"
