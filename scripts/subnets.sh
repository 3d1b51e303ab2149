#!/bin/sh
# Peers on two subnets joined by a router: N kelvo-peer processes on each
# side, one per network namespace; side A on a bridge with 192.0.2.0/24,
# side B on another with 198.51.100.0/24, a router namespace between them
# that forwards directed broadcasts. Every peer lists the other side's
# subnet as its neighbour. Measures how long until every peer's table holds
# every peer of both sides, whether one channel line from side A reaches
# every peer on both sides, and how many datagrams its sender sent for it.
# Everything is removed at the end, also on Ctrl-C.
#
#   sudo ./scripts/subnets.sh N [--bin DIR]
#
# N is 1 to 100 peers on each side. --bin: where kelvo-peer is (default
# build/bin). The last line:
#   subnets: peers=N converged_s=X line_reach=R datagrams_per_line=D
# converged_s is measured from the first start ("none" when the tables were
# not full within 120 s); line_reach is how many of the 2N peers (the sender
# included) showed the line, as R/2N; datagrams_per_line counts what the
# sender's namespace sent for the line (1 broadcast + 1 per listed subnet).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/lan_namespaces.sh"
BIN=$ROOT/build/bin
PEERS=""
while [ $# -gt 0 ]; do
    case $1 in
    --bin) BIN=${2:?--bin needs a folder}; shift ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) PEERS=$1 ;;
    esac
    shift
done
case $PEERS in '' | *[!0-9]*) echo "subnets.sh: give the number of peers on each side (see --help)" >&2; exit 2 ;; esac
if [ "$PEERS" -lt 1 ] || [ "$PEERS" -gt 100 ]; then echo "subnets.sh: 1 to 100 peers on each side" >&2; exit 2; fi
[ "$(id -u)" = 0 ] || { echo "subnets.sh: needs root for network namespaces" >&2; exit 1; }
[ -x "$BIN/kelvo-peer" ] || { echo "subnets.sh: $BIN/kelvo-peer is missing" >&2; exit 1; }

lan_begin ksub
WORK=$(mktemp -d /tmp/kelvo-subnets.XXXXXX)
TOTAL=$((2 * PEERS))

log() { echo "subnets: $*" >&2; }

lan_clean_up_on_exit

# Side A: 192.0.2.10.. behind 192.0.2.1; side B: 198.51.100.10.. behind
# 198.51.100.1. Peer k (1 .. 2N) is a1 .. aN, then b1 .. bN.
lan_bridge "$PREFIX-ba"
lan_bridge "$PREFIX-bb"
lan_router "$PREFIX-rt" "$PREFIX-ba" 192.0.2.1 "$PREFIX-bb" 198.51.100.1
k=1
while [ "$k" -le "$TOTAL" ]; do
    if [ "$k" -le "$PEERS" ]; then
        i=$k side=a net=192.0.2 other=198.51.100
    else
        i=$((k - PEERS)) side=b net=198.51.100 other=192.0.2
    fi
    ns="$PREFIX-$side$i"
    lan_segment_host "$PREFIX-b$side" "$ns" "$i" "$net.$((9 + i))" "$net.255"
    ip -n "$ns" route add "$other.0/24" via "$net.1"
    echo "$ns" >"$WORK/ns$k"
    echo "$side$i $other.0/24" >"$WORK/who$k"
    k=$((k + 1))
done
log "$PEERS namespaces on each side of router $PREFIX-rt"

# As in scale.sh: each peer reads a pipe a sleeping writer holds open, and
# all wait at a gate until every process is there.
mkfifo "$WORK/gate"
k=1
while [ "$k" -le "$TOTAL" ]; do
    read -r nick neighbours <"$WORK/who$k"
    mkfifo "$WORK/in$k"
    ip netns exec "$(cat "$WORK/ns$k")" sh -c 'cat "$0" >/dev/null; exec "$@"' "$WORK/gate" \
        "$BIN/kelvo-peer" --nick "$nick" --about "subnets peer $nick" --neighbours "$neighbours" \
        <"$WORK/in$k" >"$WORK/out$k" 2>&1 &
    PIDS="$PIDS $!"
    sleep 100000 >"$WORK/in$k" &
    PIDS="$PIDS $!"
    k=$((k + 1))
done
lan_open_gate "$TOTAL"
log "$TOTAL peers started at once"

# A table is full when the peer's last OnUsersChanged counts every peer of
# both sides (its own entry included).
lan_wait_converged "$TOTAL" "$TOTAL" 120 0.2
converged=$LAN_CONVERGED

# One line from a1, once the start-up's traffic has calmed down; what a1's
# namespace sent meanwhile is the line's datagrams (a line is not confirmed).
sleep 8
out_datagrams() { ip netns exec "$(cat "$WORK/ns1")" awk '/^Udp:/ { if (seen) { print $5; exit } seen = 1 }' /proc/net/snmp; }
line="subnets line $$"
before=$(out_datagrams)
printf 'say Main %s\n' "$line" >"$WORK/in1"
sleep 0.3
after=$(out_datagrams)
reach_count() { grep -l "^OnChatLine.*text=$line" "$WORK"/out* 2>/dev/null | wc -l; }
wait_until 10 sh -c "[ \$(grep -l '^OnChatLine.*text=$line' $WORK/out* 2>/dev/null | wc -l) -ge $TOTAL ]" || true
reach=$(reach_count)
echo "subnets: peers=$PEERS converged_s=$converged line_reach=$reach/$TOTAL datagrams_per_line=$((after - before))"
