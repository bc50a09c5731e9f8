#!/usr/bin/env bash
# Shows that MEXKERNELS_MATH=correctlyRounded gives the same exp and log bits
# built for x86-64 and for this machine (-march=native), on glibc's default
# and its no-FMA, no-AVX2 code paths, where system's may differ. Prints one
# hash per build, code path and setting (tests/crmath/identity.cpp).
set -euo pipefail
NO_ARGUMENTS=1 source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
sources=(tests/crmath/identity.cpp frame/cr_math.cpp frame/cr_multiprecision.cpp frame/math_setting.cpp)
for march in x86-64 native; do
  g++ -std=c++17 -O2 -march=$march -ffp-contract=off -fno-fast-math -DMEXKERNELS_FP_CONTRACT_OFF -I. \
      "${sources[@]}" -o "$out/identity-$march"
done
for march in x86-64 native; do
  for tunables in "" "glibc.cpu.hwcaps=-AVX2_Usable,-FMA_Usable,-AVX2,-FMA"; do
    path=default
    [ -n "$tunables" ] && path=no-FMA
    for math in system correctlyRounded; do
      printf '%-7s %-8s ' "$march" "$path"
      GLIBC_TUNABLES=$tunables MEXKERNELS_MATH=$math "$out/identity-$march"
    done
  done
done
