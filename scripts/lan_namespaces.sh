# Sourced by the scripts that run peers in network namespaces (lan.sh,
# flood.sh, scale.sh, files_demo.sh, files_bench.sh): a LAN of namespaces on
# one bridge (192.0.2.0/24). Every namespace made is added to NAMESPACES,
# which the caller's clean-up deletes.

# lan_bridge NAME: the namespace holding the bridge br0.
lan_bridge() {
    ip netns add "$1"
    NAMESPACES="$1 $NAMESPACES"
    ip -n "$1" link add br0 type bridge
    ip -n "$1" link set br0 up
}

# lan_host BRIDGE NAMESPACE INDEX ADDRESS: a host namespace whose v0 is
# joined to the bridge as eINDEX.
lan_host() {
    lan_segment_host "$1" "$2" "$3" "$4" 192.0.2.255
}

# lan_segment_host BRIDGE NAMESPACE INDEX ADDRESS BROADCAST: the same on
# the /24 whose broadcast address is BROADCAST.
lan_segment_host() {
    ip netns add "$2"
    NAMESPACES="$2 $NAMESPACES"
    ip -n "$1" link add "e$3" type veth peer name v0 netns "$2"
    ip -n "$1" link set "e$3" master br0 up
    ip -n "$2" addr add "$4/24" broadcast "$5" dev v0
    ip -n "$2" link set v0 up
    ip -n "$2" link set lo up
    # So 255.255.255.255 leaves through the veth, never anywhere else.
    ip -n "$2" route add default dev v0
}

# lan_router NAMESPACE BRIDGE_A ADDRESS_A BRIDGE_B ADDRESS_B: a router
# joined to both bridges (ADDRESS_x/24 on its leg rx), which forwards
# between them, directed broadcasts included.
lan_router() {
    ip netns add "$1"
    NAMESPACES="$1 $NAMESPACES"
    for leg in a b; do
        if [ $leg = a ]; then bridge=$2 address=$3; else bridge=$4 address=$5; fi
        ip -n "$bridge" link add "r$leg" type veth peer name "r$leg" netns "$1"
        ip -n "$bridge" link set "r$leg" master br0 up
        ip -n "$1" addr add "$address/24" dev "r$leg"
        ip -n "$1" link set "r$leg" up
    done
    ip -n "$1" link set lo up
    # The namespace's own settings under /proc/sys/net.
    ip netns exec "$1" sh -c 'for key in ipv4/ip_forward ipv4/conf/all/bc_forwarding ipv4/conf/ra/bc_forwarding \
            ipv4/conf/rb/bc_forwarding; do echo 1 >"/proc/sys/net/$key"; done
        for leg in all default ra rb; do echo 0 >"/proc/sys/net/ipv4/conf/$leg/rp_filter"; done'
}

# host_ns N, host_address N: the namespace and the address of host N.
host_ns() { echo "$PREFIX-h$1"; }
host_address() { echo "192.0.2.$((10 + $1))"; }

# lan_hosts COUNT: the bridge and hosts 0 .. COUNT-1 on it.
lan_hosts() {
    lan_bridge "$PREFIX-br"
    lan_n=0
    while [ "$lan_n" -lt "$1" ]; do
        lan_host "$PREFIX-br" "$(host_ns "$lan_n")" "$lan_n" "$(host_address "$lan_n")"
        lan_n=$((lan_n + 1))
    done
}

# lan_begin WORD: the run's PREFIX for its namespaces ("WORD<pid>x<random>"),
# NAMESPACES and PIDS empty, after the namespaces of killed runs are swept.
lan_begin() {
    PREFIX="$1$$x$(od -An -N2 -tx2 /dev/urandom | tr -d ' ')"
    NAMESPACES=""
    PIDS=""
    lan_sweep "$1"
}

# lan_delete: deletes every namespace the run made.
lan_delete() {
    for ns in $NAMESPACES; do ip netns del "$ns" 2>/dev/null || true; done
}

# lan_kill_all: KILL every process in PIDS and reap them.
lan_kill_all() {
    for pid in $PIDS; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}

# lan_sweep WORD: deletes the namespaces "WORD<pid>x..." left by an earlier
# run of a script that was killed before it could clean up (its pid gone).
lan_sweep() {
    for ns in $(ip netns list | awk '{ print $1 }' | grep "^$1[0-9]*x" || true); do
        pid=${ns#"$1"}
        pid=${pid%%x*}
        alive "$pid" || ip netns del "$ns" 2>/dev/null || true
    done
}

# wait_until SECONDS COMMAND...: a bounded wait, until the command succeeds
# or the seconds pass.
wait_until() {
    seconds=$1; shift
    tries=$((seconds * 5))
    while ! "$@" 2>/dev/null; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.2
    done
}

alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! kill -0 "$1" 2>/dev/null; }

# stop_pid PID: TERM, and KILL when it has not ended within 5 s.
stop_pid() {
    kill -TERM "$1" 2>/dev/null || return 0
    wait_until 5 gone "$1" || kill -KILL "$1" 2>/dev/null || true
}

# lan_clean_up_on_exit: at the end of the run, whatever ends it, every
# process in PIDS killed, every namespace deleted and WORK removed.
lan_clean_up_on_exit() {
    trap 'trap - EXIT INT TERM HUP; lan_kill_all; lan_delete; rm -rf "$WORK"' EXIT
    trap 'exit 130' INT TERM HUP
}

# lan_calc EXPRESSION: awk's value of the expression.
lan_calc() { awk "BEGIN { print $1 }"; }

# lan_open_gate COUNT: waits until COUNT peers block on the pipe WORK/gate
# (at most a minute), then opens it so that all start at once; LAN_STARTED
# is the time it opened.
lan_open_gate() {
    lan_tries=0
    until [ "$(pgrep -c -f "^cat $WORK/gate")" -ge "$1" ]; do
        lan_tries=$((lan_tries + 1))
        [ "$lan_tries" -lt 600 ] || { echo "the peers did not all reach the gate" >&2; exit 1; }
        sleep 0.1
    done
    LAN_STARTED=$(date +%s.%N)
    : >"$WORK/gate"
}

# lan_full_tables COUNT NEEDED: how many of the peers 1..COUNT (outputs
# WORK/out1..) last reported a table of at least NEEDED other peers.
lan_full_tables() {
    lan_count=0
    lan_k=1
    while [ "$lan_k" -le "$1" ]; do
        lan_last=$(grep '^OnUsersChanged' "$WORK/out$lan_k" 2>/dev/null | tail -n 1 | sed 's/.*count=\([0-9]*\).*/\1/')
        [ -n "$lan_last" ] && [ "$lan_last" -ge "$2" ] && lan_count=$((lan_count + 1))
        lan_k=$((lan_k + 1))
    done
    echo "$lan_count"
}

# lan_wait_converged COUNT NEEDED LIMIT POLL: polls every POLL seconds
# until every peer's table is full (lan_full_tables) or LIMIT seconds
# passed since LAN_STARTED. LAN_CONVERGED is the seconds it took, or "none"
# with a line on standard error.
lan_wait_converged() {
    LAN_CONVERGED=none
    while :; do
        lan_elapsed=$(lan_calc "$(date +%s.%N) - $LAN_STARTED")
        lan_full=$(lan_full_tables "$1" "$2")
        if [ "$lan_full" -eq "$1" ]; then
            LAN_CONVERGED=$(printf '%.1f' "$lan_elapsed")
            return
        fi
        if [ "$(lan_calc "($lan_elapsed > $3)")" = 1 ]; then
            echo "after $3 s only $lan_full of $1 tables are full" >&2
            return
        fi
        sleep "$4"
    done
}
