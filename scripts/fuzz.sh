#!/usr/bin/env bash
#   scripts/fuzz.sh [SECONDS]
# Runs every fuzzer of the sanitizer build for a fixed time (SECONDS, default
# 60), as many at once as there are cores, each from its seed corpus plus
# whatever earlier runs kept in build-asan/fuzz/corpus. A finding stops
# the run; its input lands in build-asan/fuzz/NAME-crash-*.
set -euo pipefail
source "$(dirname "$0")/usage.sh"
cd "$(dirname "$0")/.."
seconds=${1:-60}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "fuzz: SECONDS must be a whole number >= 1, not '$seconds'" >&2; usage >&2; exit 2; }
bin=build-asan/tests/fuzz
work=build-asan/fuzz
if [ ! -d "$bin" ]; then
  cmake --preset asan
  cmake --build --preset asan -j "$(nproc)"
fi

run() {
  local name=$1 corpus="$work/corpus/$1"
  mkdir -p "$corpus"
  "$bin/fuzz_${name}_seeds" "$corpus"
  if "$bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work/$name-" \
       "$corpus" >"$work/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$name.log" | tr -s '[:space:]' ' ')"
  else
    tail -n 60 "$work/$name.log"
    echo "fuzz $name: FAILED (log: $work/$name.log)" >&2
    return 1
  fi
}

mkdir -p "$work"
names=()
for seeds in "$bin"/fuzz_*_seeds; do
  name=${seeds##*/fuzz_}
  names+=("${name%_seeds}")
done
if [ ${#names[@]} -eq 0 ]; then
  echo "fuzz: no fuzzers were built" >&2
  exit 1
fi
failed=0
running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
