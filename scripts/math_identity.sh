#!/usr/bin/env bash
# Shows that MEXKERNELS_MATH=correctlyRounded gives the same bits built for
# x86-64 and for this machine (-march=native), on glibc's default and its
# no-FMA, no-AVX2 code paths, where system's may differ: of exp and log, and of
# every output of mixstep and of the driftgrad routine (driftgrad's and
# driftgradbatch's) on large random inputs. Prints one line of hashes per
# build, code path and setting (tests/crmath/identity.cpp).
set -euo pipefail
NO_ARGUMENTS=1 source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The library's sources and the exact-arithmetic flags, from the one list.
cmake -DOUTPUT="$out" -P cmake/BuildList.cmake
cat > "$out/Makefile" <<MAKE
include $out/kernels.mk
include $PWD/cmake/exact_flags.mk
identity-%: \$(addprefix $PWD/,tests/crmath/identity.cpp \$(LIBRARY_SOURCES))
	g++ -std=c++17 -O2 -march=\$* \$(EXACT_FLAGS) -I$PWD \$^ -o \$@ -pthread
MAKE
for march in x86-64 native; do
  make -s -C "$out" -j 8 "identity-$march"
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
