#!/usr/bin/env bash
# Installs, from Debian's packages, whatever of the build, test and benchmark tools is
# missing (the benchmarks' corpus and peer too: fortunes, python3-cvxopt):
# `scripts/setup.sh demo` only what the demo needs.
set -euo pipefail

demo=(cmake make g++ pkgconf octave liboctave-dev gnuplot-nox ghostscript fonts-freefont-otf)
case "${1:-}" in
  -h | --help) echo "usage: scripts/setup.sh [demo]   (demo: only what scripts/demo.sh needs)"; exit 0 ;;
  demo) packages=("${demo[@]}") ;;
  "") packages=("${demo[@]}" libgtest-dev libgmock-dev libgmp-dev libbenchmark-dev clang libclang-rt-14-dev
                octave-parallel clang-format libmpfr-dev python3 shellcheck fortunes python3-cvxopt) ;;
  *) echo "usage: scripts/setup.sh [demo]" >&2; exit 2 ;;
esac
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
