#!/usr/bin/env bash
# The main job: installs what the demo needs (Octave, a compiler, CMake and
# gnuplot for the picture), builds the MEX files and runs the demo fit.
set -euo pipefail
usage="usage: scripts/demo.sh [SCALE [PNG]]
  SCALE  how much data, relative to the default size: a number above 0, at most 1000
         (default 1; below 0.0125 the demo fits its smallest data)
  PNG    where to save the convergence curves, a .png file in an existing folder
         (default build/demo_convergence.png)"
fail() {
  echo "demo: $1" >&2
  echo "$usage" >&2
  exit 2
}

case "${1:-}" in
  -h | --help) echo "$usage"; exit 0 ;;
  -[a-zA-Z-]*) fail "unknown option '$1'" ;;
esac
[ $# -le 2 ] || fail "too many arguments: at most SCALE and PNG"
scale=${1-1}
# Digits with an optional point and exponent: no sign, so positive once a digit is not 0.
if ! [[ $scale =~ ^([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$ ]] || ! [[ ${scale%%[eE]*} =~ [1-9] ]]; then
  fail "SCALE must be a positive number, not '$scale'"
fi
# Its value too: 1e400 is a number Octave reads as Inf, 1e-400 as 0.
awk -v scale="$scale" 'BEGIN { exit !(scale + 0 > 0 && scale + 0 <= 1000) }' ||
  fail "SCALE must be above 0 and at most 1000 (the data must fit in memory), not '$scale'"

png=""
if [ $# -eq 2 ]; then
  png=$2
  [[ ${png,,} == *.png ]] || fail "PNG must name a .png file, not '$png'"
  [[ $png == /* ]] || png="$PWD/$png"
  [ -d "$(dirname "$png")" ] || fail "no folder $(dirname "$png") for the PNG"
fi

cd "$(dirname "$0")/.."
scripts/setup.sh demo
# Only the MEX files: a new build folder is configured without the tests. The
# demo runs them from build/mex-only, where they are the functions even beside
# the .oct files (maybe older) of a full build in build/mex.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKERNELS_REQUIRE_OCTAVE=ON -DKERNELS_TESTS=OFF >/dev/null
fi
cmake --build build --target mex -j "$(nproc)"
[ -n "$png" ] || png="$PWD/build/demo_convergence.png"

# The arguments reach Octave as environment variables, never as code.
DEMO_ROOT="$PWD" DEMO_SCALE="$scale" DEMO_PNG="$png" \
  octave-cli --no-gui --norc --quiet --no-window-system --no-history --eval '
    scale = str2double(getenv("DEMO_SCALE"));
    if (! (isfinite(scale) && scale > 0))
      error("demo: SCALE must be a positive number, not %s", getenv("DEMO_SCALE"));
    end
    root = getenv("DEMO_ROOT");
    addpath(fullfile(root, "build", "mex-only"), fullfile(root, "examples"));
    kernel_demo(scale, getenv("DEMO_PNG"));'
