#!/bin/sh
# How a LAN of N real peers starts together: N kelvo-peer processes, one per
# network namespace, joined by a bridge (192.0.2.0/24), all started at once.
# Measures how long until every peer's table holds every other peer, and what
# the kernel counted meanwhile: datagrams sent, delivered and dropped for a
# full receive buffer. Everything is removed at the end, also on Ctrl-C.
#
#   sudo ./scripts/scale.sh N [--settle S] [--bin DIR]
#
# N is 2 to 240. --settle: seconds to keep counting after every table is
# full (default 5). --bin: where kelvo-peer is (default build/bin).
# The last line:
#   scale: peers=N converged_s=X drops_pct_of_delivered=Y sent=Z delivered=D dropped=R
# converged_s is measured from the first start ("none" when the tables were
# not full within 300 s); drops_pct_of_delivered is 100 * dropped /
# delivered, a percentage (the target is at most 0.5).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/lan_namespaces.sh"
BIN=$ROOT/build/bin
SETTLE=5
PEERS=""
while [ $# -gt 0 ]; do
    case $1 in
    --settle) SETTLE=${2:?--settle needs seconds}; shift ;;
    --bin) BIN=${2:?--bin needs a folder}; shift ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) PEERS=$1 ;;
    esac
    shift
done
case $PEERS in '' | *[!0-9]*) echo "scale.sh: give the number of peers (see --help)" >&2; exit 2 ;; esac
if [ "$PEERS" -lt 2 ] || [ "$PEERS" -gt 240 ]; then echo "scale.sh: 2 to 240 peers" >&2; exit 2; fi
[ "$(id -u)" = 0 ] || { echo "scale.sh: needs root for network namespaces" >&2; exit 1; }
[ -x "$BIN/kelvo-peer" ] || { echo "scale.sh: $BIN/kelvo-peer is missing" >&2; exit 1; }

lan_begin kscl
WORK=$(mktemp -d /tmp/kelvo-scale.XXXXXX)

log() { echo "scale: $*" >&2; }

lan_clean_up_on_exit

BRIDGE="$PREFIX-br"
lan_bridge "$BRIDGE"
n=1
while [ "$n" -le "$PEERS" ]; do
    lan_host "$BRIDGE" "$PREFIX-h$n" "$n" "192.0.2.$((9 + n))"
    n=$((n + 1))
done
log "$PEERS namespaces on bridge $BRIDGE"

# Each peer reads a pipe that a sleeping writer holds open: its input never
# ends while the run lasts. The peers wait at a gate (a pipe each reads to
# its end) until every process is there, so that all start at once.
mkfifo "$WORK/gate"
n=1
while [ "$n" -le "$PEERS" ]; do
    mkfifo "$WORK/in$n"
    ip netns exec "$PREFIX-h$n" sh -c 'cat "$0" >/dev/null; exec "$@"' "$WORK/gate" \
        "$BIN/kelvo-peer" --nick "p$n" --about "scale peer $n" <"$WORK/in$n" >"$WORK/out$n" 2>&1 &
    PIDS="$PIDS $!"
    sleep 100000 >"$WORK/in$n" &
    PIDS="$PIDS $!"
    n=$((n + 1))
done
lan_open_gate "$PEERS"
log "$PEERS peers started at once"

# A peer's table is full when its last OnUsersChanged counts every other.
lan_wait_converged "$PEERS" $((PEERS - 1)) 300 0.5
converged=$LAN_CONVERGED
sleep "$SETTLE"

# The kernel's UDP counters of every peer's namespace.
sent=0
delivered=0
dropped=0
n=1
while [ "$n" -le "$PEERS" ]; do
    set -- $(ip netns exec "$PREFIX-h$n" awk '/^Udp:/ { if (seen) { print $2, $4, $5, $6; exit } seen = 1 }' /proc/net/snmp)
    # InDatagrams, InErrors, OutDatagrams, RcvbufErrors
    delivered=$((delivered + $1))
    sent=$((sent + $3))
    dropped=$((dropped + $4))
    n=$((n + 1))
done
pct=$(awk "BEGIN { printf \"%.2f\", 100 * $dropped / ($delivered + ($delivered == 0)) }")
echo "scale: peers=$PEERS converged_s=$converged drops_pct_of_delivered=$pct sent=$sent delivered=$delivered dropped=$dropped"
