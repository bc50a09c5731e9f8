#!/usr/bin/env bash
# The main job: set up, build the MEX files, and run the example in Octave.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
octave-cli --no-gui --norc --quiet --no-window-system --no-history \
  --eval "addpath('$PWD/build/mex'); addpath('$PWD/examples'); cd('$PWD/build'); kernel_demo($*)"
