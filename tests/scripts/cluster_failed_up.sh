#!/usr/bin/env bash
# scripts/cluster.sh (root): an up that fails once its servers run (they lack the package)
# leaves nothing of its cluster behind, and an up at the state of a running cluster refuses
# and leaves that cluster as it was.
set -uo pipefail
cluster="$(dirname "$0")/../../scripts/cluster.sh"
path=$1
state=$(mktemp -d)/cluster
failed=0
fail() { echo "cluster_failed_up: $*"; failed=1; }
# What a cluster numbered K makes: namespaces, links, lines of /etc/hosts, its user, its entry.
leftovers() {   # k
  ip netns list | grep "^mkc$1-"
  ip -o link show | grep -o ": mkc$1[a-z][a-z0-9]*" 
  grep "# mexkernels-cluster-$1\$" /etc/hosts
  getent passwd "mkc$1srv"
  ls -d "/run/mexkernels-cluster/$1" 2>/dev/null
}

out=$("$cluster" up 2 --state "$state" 2>&1) && fail "up without the package succeeded: $out"
[ -n "${VERBOSE:-}" ] && echo "$out"
k=$(grep -o 'mkc[0-9]*-w1' <<<"$out" | head -1 | sed 's/mkc\([0-9]*\)-w1/\1/')
[ -n "$k" ] || fail "the failed up named no server: $out"
[ -n "$k" ] && [ -n "$(leftovers "$k")" ] && fail "a failed up left: $(leftovers "$k")"
[ -e "$state" ] && fail "a failed up left its state $state"

"$cluster" up 1 --state "$state" --path "$path" >/dev/null 2>&1 || fail "up 1 failed"
hosts=$("$cluster" hosts --state "$state")
out=$("$cluster" up 1 --state "$state" --path "$path" 2>&1) && fail "a second up replaced a running cluster"
[[ $out == *"a cluster is up at"* ]] || fail "the second up said: $out"
[ "$("$cluster" hosts --state "$state")" = "$hosts" ] || fail "the second up changed the cluster"
k=$(cat "$state/number")
"$cluster" down --state "$state" >/dev/null 2>&1 || fail "down failed"
[ -n "$(leftovers "$k")" ] && fail "down left: $(leftovers "$k")"
rm -rf "$(dirname "$state")"
exit $failed
