#!/usr/bin/env bash
# scripts/demo.sh: --help prints the usage and succeeds; every bad argument is
# named, with the usage, and exits 2 before anything is installed or built.
set -uo pipefail
demo="$(dirname "$0")/../../scripts/demo.sh"
failed=0
expect() {   # expect STATUS TEXT ARGUMENT...
  local status=$1 text=$2 out rc
  shift 2
  out=$("$demo" "$@" 2>&1)
  rc=$?
  if [ "$rc" -ne "$status" ] || [[ $out != *"$text"* ]] || [[ $out != *"usage: scripts/demo.sh"* ]]; then
    echo "demo.sh $*: exit $rc, expected $status and '$text', got: $out"
    failed=1
  fi
}
expect 0 "SCALE  how much data" --help
expect 0 "SCALE  how much data" -h
expect 2 "SCALE must be a positive number, not 'abc'" abc
expect 2 "SCALE must be a positive number, not '0'" 0
expect 2 "SCALE must be a positive number, not '0.0e5'" 0.0e5
expect 2 "SCALE must be a positive number, not '-1'" -1
expect 2 "SCALE must be a positive number, not 'inf'" inf
expect 2 "SCALE must be a positive number, not '1);system(\"id\")'" '1);system("id")'
expect 2 "SCALE must be a positive number, not ''" ""
expect 2 "SCALE must be above 0 and at most 1000" 1e400
expect 2 "SCALE must be above 0 and at most 1000" 1e-400
expect 2 "SCALE must be above 0 and at most 1000" 1001
expect 2 "unknown option '--scale'" --scale 2
expect 2 "too many arguments" 1 a.png b
expect 2 "PNG must name a .png file, not 'out.jpg'" 0.5 out.jpg
expect 2 "no folder /nonexistent-folder for the PNG" 0.5 /nonexistent-folder/x.png
# Every other script answers --help with its usage, and one that takes no arguments refuses one.
scripts="$(dirname "$0")/../../scripts"
for script in test build sanitize fuzz bench bench_cluster setup cluster; do
  out=$("$scripts/$script.sh" --help 2>&1) || { echo "$script.sh --help: exit $?: $out"; failed=1; }
  [ -n "$out" ] || { echo "$script.sh --help printed nothing"; failed=1; }
done
out=$("$scripts/test.sh" extra 2>&1)
rc=$?
if [ "$rc" -ne 2 ] || [[ $out != *"takes no arguments"* ]]; then
  echo "test.sh extra: exit $rc: $out"
  failed=1
fi
# sanitize.sh takes one preset, asan or tsan, and names anything else.
for arguments in "extra" "asan extra" ""; do
  read -ra words <<< "$arguments"
  out=$("$scripts/sanitize.sh" "${words[@]}" 2>&1)
  rc=$?
  if [ "$rc" -ne 2 ] || [[ $out != *"asan or tsan, not '$arguments'"* ]]; then
    echo "sanitize.sh $arguments: exit $rc: $out"
    failed=1
  fi
done
exit $failed
