#!/usr/bin/env bash
# A large call with the default threads, in a cgroup whose CPU quota grants 2 CPUs (cgroup v2's
# cpu.max, or v1's cpu.cfs_quota_us where the cpu controller is on v1), starts at most one
# thread beside the caller, and so does MEXKERNELS_NUM_THREADS=8 there; the same call outside
# starts more. Needs root to make the cgroup: elsewhere it is skipped (status 77).
#   cgroup_quota.sh MEX_FOLDER TESTS_FOLDER OCTAVE
set -uo pipefail
mex=$1 tests=$2 octave=$3
skip() { echo "cgroup_quota: skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "not root"

# The cpu controller's mount: cgroup2 if it offers cpu there, else cgroup v1's.
group=""
# mountinfo: the mount point is field 5; the type and its options follow the field "-".
mounts() {
  awk -v type="$1" -v option="$2" '{
        for (i = 7; i <= NF && $i != "-"; ++i) {}
        if ($(i + 1) == type && $(i + 3) ~ option) { print $5; exit }
      }' /proc/self/mountinfo
}
v2=$(mounts cgroup2 "")
v1=$(mounts cgroup "(^|,)cpu(,|$)")
if [ -n "$v2" ] && grep -qw cpu "$v2/cgroup.controllers" 2>/dev/null; then
  group=$v2/mexkernels_quota_$$
  grep -qw cpu "$v2/cgroup.subtree_control" || echo +cpu >"$v2/cgroup.subtree_control" ||
    skip "cannot enable the cpu controller under $v2"
  mkdir "$group" || skip "cannot make $group"
  echo "200000 100000" >"$group/cpu.max"
elif [ -n "$v1" ]; then
  group=$v1/mexkernels_quota_$$
  mkdir "$group" || skip "cannot make $group"
  echo 100000 >"$group/cpu.cfs_period_us" && echo 200000 >"$group/cpu.cfs_quota_us"
else
  skip "no cgroup with the cpu controller"
fi
trap 'rmdir "$group"' EXIT

# Octave prints the threads a large rowshare call added to it.
code="addpath('$mex'); addpath('$tests'); before = process_threads();
      n = 2000; obs = [1 + floor(rand(n, 1) * 6), rand(n, 1), 1 + floor(rand(n, 1) * 5), zeros(n, 1), ones(n, 1)];
      out = rowshare(obs, zeros(20000, 0), repmat(int32([1, n, 0, 0]), 20000, 1), rand(6, 5));
      printf('added %d\n', process_threads() - before);"
# added [COMMAND]: the threads the call added, its Octave run by COMMAND (none: as it is).
added() {
  "$@" "$octave" --no-gui --norc --quiet --no-window-system --no-history --eval "$code" 2>&1 |
    sed -n 's/^added //p'
}
# shellcheck disable=SC2317  # run through added
inside() { sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' inside "$group" "$@"; }
failed=0
check() {  # what, added, at most
  echo "cgroup_quota: $1: $2 threads started"
  if [ -z "$2" ] || [ "$2" -gt "$3" ]; then echo "cgroup_quota: $1: more than $3"; failed=1; fi
}
check "default, 2-CPU quota" "$(added inside)" 1
check "MEXKERNELS_NUM_THREADS=8, 2-CPU quota" "$(MEXKERNELS_NUM_THREADS=8 added inside)" 1
outside=$(added)
echo "cgroup_quota: default, no quota: $outside threads started"
if [ "$(nproc)" -ge 3 ] && { [ -z "$outside" ] || [ "$outside" -lt 2 ]; }; then
  echo "cgroup_quota: the call is too small to show the quota"
  failed=1
fi
exit $failed
