#!/usr/bin/env bash
#   scripts/sanitize.sh asan|tsan
# A sanitizer build with its preset (CMakePresets.json), built with clang, and its
# C++ suite: asan (AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/), then
# the Octave tests with those MEX files; tsan (ThreadSanitizer, build-tsan/), the C++
# suite alone, the thread tests among it. Octave itself is not instrumented: for its
# tests the sanitizer runtime of the compiler that built the files is preloaded, and
# leak detection is off (Octave's own allocations are not ours).
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
preset="$*"
case "$preset" in
  asan | tsan) ;;
  *) echo "sanitize: asan or tsan, not '$preset'" >&2; usage >&2; exit 2 ;;
esac
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
[ "$preset" = asan ] || exit 0

cd build-asan
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' CMakeCache.txt)
runtime=$("$compiler" -print-file-name=libclang_rt.asan-x86_64.so)
if [ ! -f "$runtime" ]; then
  echo "sanitize: no AddressSanitizer runtime for $compiler" >&2
  exit 1
fi
octave_tests=$(ctest -N -L octave | sed -n 's/^Total Tests: //p')
if [ "${octave_tests:-0}" -eq 0 ]; then
  echo "sanitize: no Octave tests were configured" >&2
  exit 1
fi
LD_PRELOAD="$runtime" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L octave --output-on-failure -j "$(nproc)"
