#!/usr/bin/env bash
# scripts/cluster.sh up N --cpus K (root): each server's processes are held to K cores of their
# own, which its unprivileged user cannot widen; a fit gives each K threads; cluster.sh cpus
# names K other cores for a baseline; down removes the cpusets; an --cpus that is no number,
# or more cores than there are, is refused and leaves nothing.
set -uo pipefail
cluster="$(dirname "$0")/../../scripts/cluster.sh"
path=$1
state=$(mktemp -d)/cluster
failed=0
fail() { echo "cluster_cpus: $*"; failed=1; }
allowed() { sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' "/proc/$1/status"; }
expand() { tr ',' '\n' <<<"$1" | while IFS=- read -r a b; do seq "$a" "${b:-$a}"; done | paste -sd,; }

cpusets_before=$(ls /sys/fs/cgroup/cpuset)
for bad in 0 x '2;true' 99999 1000; do
  out=$("$cluster" up 99 --cpus "$bad" --state "$state" --path "$path" 2>&1) && fail "--cpus '$bad' was taken"
  [[ $out == *"--cpus"* ]] || fail "--cpus '$bad': $out"
  [ -e "$state" ] && fail "--cpus '$bad' left its state"
done
[ "$(ls /sys/fs/cgroup/cpuset)" = "$cpusets_before" ] || fail "a refused up left a cpuset"

"$cluster" up 2 --cpus 2 --state "$state" --path "$path" >/dev/null 2>&1 || { fail "up 2 --cpus 2 failed"; exit 1; }
k=$(cat "$state/number")
seen=""
while read -r host list; do
  [ "$(expand "$list" | tr ',' '\n' | wc -l)" -eq 2 ] || fail "$host has cores '$list', not 2"
  for core in $(expand "$list" | tr ',' ' '); do
    grep -qx "$core" <<<"$seen" && fail "core $core is given twice"
    seen=$seen$core$'\n'
  done
  ns=mkc$k-${host##*-w}
  pids=$(ip netns pids "$ns")
  [ -n "$pids" ] || fail "$host runs no process"
  for pid in $pids; do
    [ "$(expand "$(allowed "$pid")")" = "$(expand "$list")" ] ||
      fail "process $pid of $host may run on $(allowed "$pid"), not $list"
    runuser -u "mkc${k}srv" -- taskset -a -p -c "$(allowed 1)" "$pid" >/dev/null 2>&1
    [ "$(expand "$(allowed "$pid")")" = "$(expand "$list")" ] ||
      fail "the servers' user widened process $pid of $host to $(allowed "$pid")"
  done
done < "$state/cpus"
baseline=$("$cluster" cpus --state "$state") || fail "cpus failed"
[ "$(expand "$baseline" | tr ',' '\n' | wc -l)" -eq 2 ] || fail "the baseline has cores '$baseline', not 2"
for core in $(expand "$baseline" | tr ',' ' '); do
  grep -qx "$core" <<<"$seen" && fail "the baseline's core $core is a server's"
done

# A fit on the pinned servers: each takes all its 2 cores, as it shares them with none.
threads=$(CLUSTER_HOSTS="$(tr '\n' ' ' < "$state/hosts")" MEX="$path" EXAMPLES="$(dirname "$0")/../../examples" \
  octave-cli --no-gui --norc --quiet --eval "pkg load parallel; addpath(getenv('MEX'), getenv('EXAMPLES'));
    hosts = strsplit(strtrim(getenv('CLUSTER_HOSTS')));
    conns = pconnect(hosts, struct('use_tls', false));
    d = demo_data(0.05);
    fitShareModel(d.obs, d.segments, d.r, d.y, 'display', 'off', 'cluster', conns);
    reval('psend(getenv(''MEXKERNELS_NUM_THREADS''), sockets(1));', conns(2:end));
    printf('%s %s\n', precv(conns(2)), precv(conns(3))); sclose(conns);" 2>&1 | grep -v execution_exception)
[ "$threads" = "2 2" ] || fail "the pinned servers took '$threads' threads, not 2 each"

"$cluster" down --state "$state" >/dev/null 2>&1 || fail "down failed"
[ -e "/sys/fs/cgroup/cpuset/mkc$k" ] && fail "down left the cpusets of cluster $k"
rm -rf "$(dirname "$state")"
exit $failed
