#!/usr/bin/env bash
# scripts/check_layout.py fails, naming the miss, on the tree with a file or folder
# added that docs/building.md leaves out, or with a file it names taken away.
set -uo pipefail
root="$(dirname "$0")/../.."
check="$root/scripts/check_layout.py"
python=${1:-python3}
failed=0
expect() {   # expect TEXT SED-SCRIPT: the tracked files edited by SED-SCRIPT fail with TEXT
  local text=$1 edit=$2 out rc
  out=$(git -C "$root" ls-files | sed -e "$edit" | "$python" "$check" --files - 2>&1)
  rc=$?
  if [ "$rc" -ne 1 ] || [[ $out != *"$text"* ]]; then
    echo "files edited by '$edit': exit $rc, expected 1 and '$text', got: $out"
    failed=1
  fi
}
expect "frame/undocumented.cpp (the family frame/undocumented) is not named" '$a frame/undocumented.cpp'
expect "crmath/cr_extra.h (the family crmath/cr_extra) is not named" '$a crmath/cr_extra.h'
expect "the folder tests/newkind/ is not named" '$a tests/newkind/case.m'
expect "the folder newkernel/ is not named" '$a newkernel/newkernel.m'
expect '`stop.h` names no tracked file or folder' '\|^frame/stop.h$|d'
expect '`parallel.h` names no tracked file or folder' '\|^parallel/parallel.h$|d'
expect '`KERNEL_call.h` names no tracked file or folder' '\|_call\.h$|d'
exit $failed
