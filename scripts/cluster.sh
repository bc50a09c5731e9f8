#!/usr/bin/env bash
# A cluster of Octave parallel servers for the sharded fits.
#
#   scripts/cluster.sh up N [--cpus K] [--path DIR]...
#                                                 N servers on this machine, each in network and
#                                                 UTS namespaces of its own behind a private bridge;
#                                                 with --cpus, each held to K cores of its own
#   scripts/cluster.sh up --hosts "H1 H2 ..." [--no-auth] [--password-file FILE]
#                                                 real machines: starts nothing, only checks that
#                                                 each server answers and has the package
#   scripts/cluster.sh down                       removes what up made (real machines: only the state)
#   scripts/cluster.sh hosts                      the server names, one a line
#   scripts/cluster.sh cpus                       after up N --cpus K: the K cores next to the
#                                                 servers', for a baseline in one process
#                                                 (taskset -c "$(scripts/cluster.sh cpus)" ...)
#   scripts/cluster.sh tunables                   the GLIBC_TUNABLES the local servers run with,
#                                                 for a baseline in one process
#   scripts/cluster.sh signal HOST SIGNAL PID     sends SIGNAL to PID, a process of local server HOST
#   scripts/cluster.sh cut HOST | heal HOST       takes local server HOST off the bridge, or back
#                                                 (signal, cut and heal are for the fault tests)
#   scripts/cluster.sh down --all                 removes every local cluster of this machine
#
# --state DIR (default build/cluster) holds what a later command needs; several clusters may be
# up at once, each with a state of its own.
#
# A local cluster runs its servers with --no-auth: they listen only on a bridge of a private
# subnet that nothing but this machine reaches. Each server runs as an unprivileged user made
# for the cluster, with a /tmp of its own, and finds its functions through OCTAVE_PATH: the
# folders given with --path are copied where that user may read them.
set -euo pipefail
cd "$(dirname "$0")/.."
# A signal ends the script through its EXIT trap, which removes a half-made cluster.
trap 'exit 130' INT TERM

registry=/run/mexkernels-cluster       # one folder per local cluster: its number
cpusets=/sys/fs/cgroup/cpuset          # cgroup v1 cpusets: cluster k's servers in mkc<k>/w<i>
lock=/run/lock/mexkernels-cluster.lock
hosts_file=/etc/hosts
subnet_prefix=10.213                   # cluster k uses 10.213.k.0/24; the host side is .1
server_binary=/usr/libexec/octave-pserver
# Freed memory stays in a server's heap: without it each evaluation's large outputs come as
# fresh pages, which this VM returns to its host once free for some 2 s, and a fresh server
# pays some 1 s of page faults over its first E-steps (docs/cluster.md).
server_tunables=glibc.malloc.mmap_max=0:glibc.malloc.trim_threshold=1099511627776
octave_binary=$(command -v octave-cli || true)

die() { echo "cluster: $*" >&2; exit 1; }
usage() { awk 'NR > 1 && /^#/ {sub(/^# ?/, ""); print; next} NR > 1 {exit}' "$0"; }

# A name given on the command line is a host name and nothing else.
check_name() {
  [[ $1 =~ ^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$ ]] || die "not a host name: '$1'"
}

with_lock() {
  mkdir -p "$(dirname "$lock")"
  exec 9>"$lock"
  flock 9
}
without_lock() { exec 9>&-; }

# The Octave check that every server answers: connects, asks each server for its name, the
# threads it may use and whether the package's fitting functions are on its path.
check_servers() {   # state_dir
  local state=$1 tls=yes password=""
  [ -f "$state/no-auth" ] && tls=no
  [ -f "$state/password-file" ] && password=$(cat "$state/password-file")
  CLUSTER_HOSTS="$(tr '\n' ' ' < "$state/hosts")" CLUSTER_TLS=$tls CLUSTER_PASSWORD_FILE=$password \
    CLUSTER_SCRIPTS=$PWD/scripts \
    timeout 180 "$octave_binary" --no-gui --norc --quiet --no-window-system --no-history \
    --eval "addpath(getenv('CLUSTER_SCRIPTS')); cluster_check_servers()"
}

# ------------------------------------------------------------------ local cluster

local_names() {   # k -> variables for cluster k
  bridge=mkc${1}br
  user=mkc${1}srv
  net=$subnet_prefix.$1
  tag="mexkernels-cluster-$1"
}

# The first free cluster number whose subnet this machine does not use yet.
allocate_number() {
  local k
  mkdir -p "$registry"
  for k in $(seq 1 250); do
    [ -e "$registry/$k" ] && continue
    ip -4 -o addr show | grep -q " $subnet_prefix\.$k\." && continue
    ip -4 route show | grep -q "^$subnet_prefix\.$k\." && continue
    ip link show "mkc${k}br" >/dev/null 2>&1 && continue
    # A removed cluster's veths go some time after its namespaces.
    ip -o link show | grep -q ": mkc${k}v[0-9]*@" && continue
    echo "$k"
    return
  done
  die "no free cluster number"
}

# Waits up to 5 s until a killed process has exited (a zombie has).
wait_gone() {   # pid
  local tries status
  for tries in $(seq 1 50); do
    status=$(sed -n 's/^.*) \([A-Za-z]\).*/\1/p' "/proc/$1/stat" 2>/dev/null || true)
    # An explicit status: a bare return in the EXIT trap would give the failure that ran it.
    if [ -z "$status" ] || [ "$status" = Z ]; then return 0; fi
    sleep 0.1
  done
  return 0
}

# Removes everything of local cluster k that exists; safe to repeat and on a half-made cluster.
remove_local() {   # k
  local k=$1 ns pid pids tries
  local_names "$k"
  for ns in $(ip netns list | awk -v p="mkc$k-" 'index($1, p) == 1 {print $1}'); do
    # Every process in the namespace is one of its servers or a child of one.
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait_gone "$pid"; done
    ip netns delete "$ns" 2>/dev/null || true
  done
  # A namespace's veth goes some time after the namespace.
  for tries in $(seq 1 50); do
    ip -o link show | grep -q ": mkc${k}v[0-9]*@" || break
    sleep 0.1
  done
  ip link delete "$bridge" 2>/dev/null || true
  if [ -d "$cpusets/mkc$k" ]; then
    # The servers' cpusets, then theirs: empty once the servers are gone.
    rmdir "$cpusets/mkc$k"/w* "$cpusets/mkc$k" 2>/dev/null || true
  fi
  if grep -q "# $tag\$" "$hosts_file"; then
    # Rewritten in place: /etc/hosts may be a mount point that cannot be replaced.
    local kept
    kept=$(grep -v "# $tag\$" "$hosts_file" || true)
    printf '%s\n' "$kept" > "$hosts_file"
  fi
  if id "$user" >/dev/null 2>&1; then
    userdel "$user" 2>/dev/null || true
  fi
  rm -rf "${registry:?}/$k"
}

# The package writes a message in several pieces without TCP_NODELAY: with delayed ACKs,
# every exchange would wait some 40 ms for the peer's timer.
quick_acks() {   # subnet device source [ip options]
  ip "${@:4}" route replace "$1" dev "$2" proto kernel scope link src "$3" quickack 1
}

# Server i of cluster k: its namespace, veth pair, address and host name.
add_server() {   # k i
  local k=$1 i=$2
  local ns=mkc$k-$i veth=mkc${k}v$i address=$net.$((i + 1)) host=mkc$k-w$i
  ip netns add "$ns"
  ip link add "$veth" type veth peer name eth0 netns "$ns"
  ip link set "$veth" master "$bridge" up
  ip -n "$ns" addr add "$address/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
  quick_acks "$net.0/24" eth0 "$address" -n "$ns"
  echo "$address $host # $tag" >> "$hosts_file"
  echo "$host" >> "$state/hosts"
  echo "$host $ns" >> "$state/namespaces"
}

start_server() {   # k i octave_path [cpuset]
  local k=$1 i=$2 octave_path=$3 cpuset=${4:-}
  local ns=mkc$k-$i host=mkc$k-w$i
  # Its own host name (the server's pid file is /tmp/.octave-HOST.pid) and its own /tmp; in
  # its cpuset, which its user cannot leave, from the start (ip netns exec hides the cgroups).
  (
  [ -z "$cpuset" ] || echo "$BASHPID" > "$cpuset/tasks"
  exec ip netns exec "$ns" unshare --uts --mount --propagation private \
    env HOST_NAME="$host" SERVER_USER="$user" SERVER_PATH="$octave_path" \
        SERVER_BINARY="$server_binary" OCTAVE_BINARY="$octave_binary" SERVER_TUNABLES="$server_tunables" \
    sh -c 'hostname "$HOST_NAME" && mount -t tmpfs -o mode=1777,size=256m tmpfs /tmp &&
           exec runuser -u "$SERVER_USER" -- env -i PATH=/usr/bin:/bin HOME=/tmp LANG=C.UTF-8 \
             GLIBC_TUNABLES="$SERVER_TUNABLES" OCTAVE_PATH="$SERVER_PATH" \
             "$SERVER_BINARY" --octave-binary="$OCTAVE_BINARY" --no-auth' \
    >> "$state/servers.log" 2>&1
  )
}

wait_listening() {   # k n
  local k=$1 n=$2 i tries
  for i in $(seq 1 "$n"); do
    for tries in $(seq 1 100); do
      ip netns exec "mkc$k-$i" ss -ltnH 2>/dev/null | grep -q ':12502 ' && break
      [ "$tries" -eq 100 ] && die "server mkc$k-w$i does not listen (see $state/servers.log)"
      sleep 0.1
    done
  done
}

# The cores this script may use, one a line.
allowed_cpus() {
  local range
  for range in $(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' ' '); do
    seq "${range%-*}" "${range#*-}"
  done
}

# Cpusets for cluster k: server i gets cores (i-1)K to iK-1 of those allowed, and the K after
# the servers' are written to the state for a baseline.
make_cpusets() {   # k n cpus
  local k=$1 n=$2 cpus=$3 i list
  local -a cores
  mapfile -t cores < <(allowed_cpus)
  mkdir "$cpusets/mkc$k"
  cat "$cpusets/cpuset.mems" > "$cpusets/mkc$k/cpuset.mems"
  cat "$cpusets/cpuset.cpus" > "$cpusets/mkc$k/cpuset.cpus"
  for i in $(seq 1 "$n"); do
    list=$(printf '%s\n' "${cores[@]:$(((i - 1) * cpus)):$cpus}" | paste -sd,)
    mkdir "$cpusets/mkc$k/w$i"
    cat "$cpusets/cpuset.mems" > "$cpusets/mkc$k/w$i/cpuset.mems"
    echo "$list" > "$cpusets/mkc$k/w$i/cpuset.cpus"
    echo "mkc$k-w$i $list" >> "$state/cpus"
  done
  if [ $(((n + 1) * cpus)) -le ${#cores[@]} ]; then
    printf '%s\n' "${cores[@]:$((n * cpus)):$cpus}" | paste -sd, > "$state/baseline-cpus"
  fi
}

up_local() {   # n cpus paths...
  local n=$1 cpus=$2 k i dir copy octave_path="" cpuset=""
  shift 2
  [ "$(id -u)" -eq 0 ] || die "a local cluster needs root (namespaces, bridge, /etc/hosts)"
  [ -x "$server_binary" ] || die "$server_binary not found: install octave-parallel (scripts/setup.sh)"
  [ -n "$octave_binary" ] || die "octave-cli not found"
  for tool in ip unshare runuser useradd flock ss; do
    command -v "$tool" >/dev/null || die "$tool not found"
  done

  with_lock
  k=$(allocate_number)
  mkdir -p "$registry/$k"
  echo "$state" > "$registry/$k/state"
  # Whatever fails on the way, all of it goes again: no step of the removal may stop it.
  trap 'set +e; with_lock; remove_local '"$k"'; rm -rf "$state"' EXIT
  local_names "$k"
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  ip link add "$bridge" type bridge
  ip addr add "$net.1/24" dev "$bridge"
  ip link set "$bridge" up
  quick_acks "$net.0/24" "$bridge" "$net.1"
  # The servers resolve the client's address too.
  echo "$net.1 mkc$k-client # $tag" >> "$hosts_file"
  echo local > "$state/mode"
  echo "$k" > "$state/number"
  touch "$state/no-auth"
  for i in $(seq 1 "$n"); do
    add_server "$k" "$i"
  done
  [ -z "$cpus" ] || make_cpusets "$k" "$n" "$cpus"
  without_lock

  # Copied where the servers' user may read them, whatever the rights of the checkout.
  mkdir -p "$registry/$k/path"
  chmod 755 "$registry" "$registry/$k" "$registry/$k/path"
  i=0
  for dir in "$@"; do
    [ -d "$dir" ] || die "no folder $dir"
    i=$((i + 1))
    copy=$registry/$k/path/$i
    cp -r "$dir" "$copy"
    chmod -R a+rX "$copy"
    octave_path=${octave_path:+$octave_path:}$copy
  done
  for i in $(seq 1 "$n"); do
    [ -z "$cpus" ] || cpuset=$cpusets/mkc$k/w$i
    start_server "$k" "$i" "$octave_path" "$cpuset"
  done
  wait_listening "$k" "$n"
  check_servers "$state"
  trap - EXIT
}

down_local() {
  local k
  k=$(cat "$state/number")
  with_lock
  remove_local "$k"
  without_lock
}

down_all() {
  local entry state_of
  [ -d "$registry" ] || return 0
  for entry in "$registry"/*; do
    [ -e "$entry" ] || continue
    state_of=$(cat "$entry/state" 2>/dev/null || true)
    with_lock
    remove_local "$(basename "$entry")"
    without_lock
    [ -n "$state_of" ] && rm -rf "$state_of"
  done
}

local_namespace() {   # host
  local ns
  [ "$(cat "$state/mode" 2>/dev/null)" = local ] || die "a local cluster is not up at $state"
  ns=$(awk -v h="$1" '$1 == h {print $2}' "$state/namespaces")
  [ -n "$ns" ] || die "no server $1 in this cluster"
  echo "$ns"
}

signal_server() {   # host signal pid
  local host=$1 signal=$2 pid=$3 ns
  [[ $signal =~ ^(KILL|STOP|CONT|TERM)$ ]] || die "signal must be KILL, STOP, CONT or TERM"
  [[ $pid =~ ^[0-9]+$ ]] || die "not a process id: '$pid'"
  ns=$(local_namespace "$host")
  ip netns pids "$ns" | grep -qx "$pid" || die "process $pid is not one of $host's"
  kill "-$signal" "$pid"
}

# Takes the bridge's link to local server HOST down (the host no longer answers, as behind a
# broken network) or up again.
cut_or_heal() {   # cut|heal host
  local ns
  ns=$(local_namespace "$2")
  if [ "$1" = cut ]; then
    ip link set "mkc$(cat "$state/number")v${ns##*-}" down
  else
    ip link set "mkc$(cat "$state/number")v${ns##*-}" up
  fi
}

# ------------------------------------------------------------------ real machines

up_remote() {   # hosts no_auth password_file
  local host
  trap 'rm -rf "$state"' EXIT
  for host in $1; do
    check_name "$host"
    echo "$host" >> "$state/hosts"
  done
  [ -s "$state/hosts" ] || die "--hosts names no host"
  echo remote > "$state/mode"
  [ "$2" = yes ] && touch "$state/no-auth"
  if [ -n "$3" ]; then
    [ -r "$3" ] || die "cannot read the password file $3"
    realpath "$3" > "$state/password-file"
  fi
  [ -n "$octave_binary" ] || die "octave-cli not found"
  check_servers "$state"
  trap - EXIT
}

# ------------------------------------------------------------------ command line

command=${1:-}
[ $# -gt 0 ] && shift
state=$PWD/build/cluster
hosts="" no_auth=no password_file="" all=no cpus=
paths=() rest=()
while [ $# -gt 0 ]; do
  case $1 in
    --state) state=${2:?--state needs a folder}; shift 2 ;;
    --path) paths+=("$(realpath "${2:?--path needs a folder}")"); shift 2 ;;
    --hosts) hosts=${2:?--hosts needs names}; shift 2 ;;
    --no-auth) no_auth=yes; shift ;;
    --password-file) password_file=${2:?--password-file needs a file}; shift 2 ;;
    --all) all=yes; shift ;;
    --cpus) cpus=${2:?--cpus needs a number of cores}; shift 2
            [[ $cpus =~ ^[1-9][0-9]{0,3}$ ]] || die "--cpus needs a number of cores: '$cpus'" ;;
    -h|--help) usage; exit 0 ;;
    -*) die "unknown option $1 (see --help)" ;;
    *) rest+=("$1"); shift ;;
  esac
done
mkdir -p "$(dirname "$state")"
state=$(realpath -m "$state")

case $command in
  up)
    if [ -n "$hosts" ]; then
      [ ${#rest[@]} -eq 0 ] || die "give either N or --hosts"
      [ -z "$cpus" ] || die "--cpus is for a local cluster"
    else
      [ ${#rest[@]} -eq 1 ] && [[ ${rest[0]} =~ ^[1-9][0-9]?$ ]] ||
        die "up needs a number of servers from 1 to 99, or --hosts"
      [ "$no_auth" = no ] && [ -z "$password_file" ] ||
        die "a local cluster always runs --no-auth on its private bridge"
      if [ -n "$cpus" ]; then
        [ $((rest[0] * cpus)) -le "$(allowed_cpus | wc -l)" ] ||
          die "--cpus: ${rest[0]} servers of $cpus cores need $((rest[0] * cpus)) cores; $(allowed_cpus | wc -l) are allowed"
        [ -w "$cpusets" ] || die "--cpus needs the cgroup v1 cpuset hierarchy at $cpusets"
      fi
    fi
    # A cluster left at the same state by an interrupted run goes first; one whose servers
    # still run is not replaced.
    if [ "$(cat "$state/mode" 2>/dev/null)" = local ]; then
      if awk '{print $2}' "$state/namespaces" 2>/dev/null | grep -qxFf - <(ip netns list | awk '{print $1}'); then
        die "a cluster is up at $state: scripts/cluster.sh down --state $state first"
      fi
      down_local
    fi
    rm -rf "$state"
    mkdir -p "$state"
    if [ -n "$hosts" ]; then
      up_remote "$hosts" "$no_auth" "$password_file"
    else
      up_local "${rest[0]}" "$cpus" "${paths[@]}"
    fi
    ;;
  down)
    if [ "$all" = yes ]; then
      down_all
    elif [ "$(cat "$state/mode" 2>/dev/null)" = local ]; then
      down_local
    fi
    rm -rf "$state"
    ;;
  hosts)
    [ -f "$state/hosts" ] || die "no cluster is up at $state"
    cat "$state/hosts"
    ;;
  cpus)
    [ -f "$state/baseline-cpus" ] || die "no cluster with cores to spare for a baseline is up at $state"
    cat "$state/baseline-cpus"
    ;;
  tunables)
    echo "$server_tunables"
    ;;
  signal)
    [ ${#rest[@]} -eq 3 ] || die "signal needs HOST SIGNAL PID"
    signal_server "${rest[@]}"
    ;;
  cut|heal)
    [ ${#rest[@]} -eq 1 ] || die "$command needs HOST"
    cut_or_heal "$command" "${rest[0]}"
    ;;
  ""|help|-h|--help) usage ;;
  *) die "unknown command '$command' (see --help)" ;;
esac
