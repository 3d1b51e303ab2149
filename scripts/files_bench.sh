#!/bin/sh
# How fast a file goes from one kelvo-peer to another, against a plain TCP
# copy of the same file over the same link: two network namespaces joined
# by one veth pair (192.0.2.10 and 192.0.2.11), a 1 GB file (sparse, in
# /tmp), copied with a few lines of Python (sendfile out, 1 MB reads
# written to a file in), then offered by one kelvo-peer and accepted by the
# other. A round is one of each, back to back, so both meet the same load
# on the machine; the median of the rounds' ratios counts (default 5
# rounds). The receiving kelvo-peer's resident memory is sampled while it
# pulls.
# Everything (namespaces, processes, files) is removed at the end, also on
# Ctrl-C. Hold the build lock so no build runs meanwhile:
#
#   sudo flock /tmp/kelvo-build.lock ./scripts/files_bench.sh [--size MB] [--rounds N] [--bin DIR] [--rate RATE]
#
# Without --rate the veth pair moves bytes at memory speed, so the copy is
# bound by the CPU both ends share; --rate 1gbit (any tc rate) shapes each
# end of the pair like a real network cable.
#
# The last line:
#   files: ratio_tcp=X rss_growth_mb=Y
# ratio_tcp is kelvo's throughput over the plain copy's, the median of the
# rounds (target >= 0.8);
# rss_growth_mb the receiving peer's largest resident size during its
# pulls less its size before the first (target <= 10).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BIN=$ROOT/build/bin
. "$ROOT/scripts/lan_namespaces.sh"
SIZE_MB=1024
ROUNDS=5
RATE=""
while [ $# -gt 0 ]; do
    case $1 in
    --size) SIZE_MB=${2:?--size needs megabytes}; shift ;;
    --rounds) ROUNDS=${2:?--rounds needs a number}; shift ;;
    --bin) BIN=${2:?--bin needs a folder}; shift ;;
    --rate) RATE=${2:?--rate needs a tc rate such as 1gbit}; shift ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "files_bench.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
[ "$(id -u)" = 0 ] || { echo "files_bench.sh: needs root for network namespaces" >&2; exit 1; }
[ -x "$BIN/kelvo-peer" ] || { echo "files_bench.sh: $BIN/kelvo-peer is missing" >&2; exit 1; }

lan_begin kfb
WORK=$(mktemp -d /tmp/kelvo-files-bench.XXXXXX)
A_IP=192.0.2.10
B_IP=192.0.2.11
PORT=18350

log() { echo "files: $*" >&2; }

cleanup() {
    trap - EXIT INT TERM HUP
    lan_kill_all
    lan_delete
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Two hosts, one cable.
NS_A="$PREFIX-a"
NS_B="$PREFIX-b"
ip netns add "$NS_A"
NAMESPACES="$NS_A"
ip netns add "$NS_B"
NAMESPACES="$NS_B $NAMESPACES"
ip -n "$NS_A" link add v0 type veth peer name v0 netns "$NS_B"
for pair in "$NS_A $A_IP" "$NS_B $B_IP"; do
    set -- $pair
    ip -n "$1" addr add "$2/24" broadcast 192.0.2.255 dev v0
    ip -n "$1" link set v0 up
    ip -n "$1" link set lo up
    # So 255.255.255.255 leaves through the veth, never anywhere else.
    ip -n "$1" route add default dev v0
    [ -z "$RATE" ] || ip netns exec "$1" tc qdisc add dev v0 root tbf rate "$RATE" burst 1mb latency 50ms
done
log "namespaces $NS_A ($A_IP) and $NS_B ($B_IP) on one veth pair${RATE:+ shaped to $RATE}"

FILE="$WORK/payload.bin"
truncate -s "${SIZE_MB}M" "$FILE"
BYTES=$((SIZE_MB * 1024 * 1024))
mkdir "$WORK/plain" "$WORK/inbox"

calc() { awk "BEGIN { print $1 }"; }
now() { date +%s.%N; }

# --- The plain copy ----------------------------------------------------------

# plain_copy: one copy; sets plain_rate (MB/s).
plain_copy() {
    rm -f "$WORK/plain/copy.bin"
    ip netns exec "$NS_B" python3 "$ROOT/scripts/files_bench_copy.py" receive "$B_IP" "$((PORT + 1))" "$WORK/plain/copy.bin" >"$WORK/plain.out" 2>&1 &
    receiver=$!
    PIDS="$PIDS $receiver"
    tries=0
    until grep -q listening "$WORK/plain.out" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { log "the plain receiver did not start"; exit 1; }
        sleep 0.05
    done
    ip netns exec "$NS_A" python3 "$ROOT/scripts/files_bench_copy.py" send "$B_IP" "$((PORT + 1))" "$FILE"
    wait "$receiver"
    seconds=$(tail -n 1 "$WORK/plain.out")
    [ "$(stat -c %s "$WORK/plain/copy.bin")" = "$BYTES" ] || { log "the plain copy is incomplete"; exit 1; }
    rm -f "$WORK/plain/copy.bin"
    plain_rate=$(calc "$BYTES / $seconds / 1048576")
    plain_cpu=$(grep '^cpu' "$WORK/plain.out")
}

# --- Two kelvo-peers -----------------------------------------------------------
# Each reads a pipe that a sleeping writer holds open, so its input never
# ends while the run lasts; commands are written into the pipe.
start_peer() { # NAMESPACE NICK
    mkfifo "$WORK/in-$2"
    ip netns exec "$1" "$BIN/kelvo-peer" --nick "$2" --file-port "$PORT" --language english.lng \
        <"$WORK/in-$2" >"$WORK/out-$2" 2>&1 &
    PIDS="$PIDS $!"
    eval "PID_$2=$!"
    sleep 100000 >"$WORK/in-$2" &
    PIDS="$PIDS $!"
}
# wait_line PEER PATTERN SECONDS: until the peer printed a line matching it.
wait_line() {
    tries=0
    until grep -q "$2" "$WORK/out-$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt $(($3 * 50)) ] || { log "no line '$2' from $1 within $3 s:"; cat "$WORK/out-$1" >&2; exit 1; }
        sleep 0.02
    done
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

start_peer "$NS_A" ann
wait_line ann "^started" 20
start_peer "$NS_B" bob
wait_line ann "^OnUsersChanged.*count=2" 20
wait_line bob "^OnUsersChanged.*count=2" 20

rss_before=""
rss_peak=0
# kelvo_copy: one offer pulled; sets kelvo_rate (MB/s).
kelvo_copy() {
    offered=$(grep -c '^OnFileOffer	' "$WORK/out-bob" || true)
    printf 'send bob %s\n' "$FILE" >"$WORK/in-ann"
    tries=0
    until [ "$(grep -c '^OnFileOffer	' "$WORK/out-bob" || true)" -gt "$offered" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 1500 ] || { log "no offer reached bob"; cat "$WORK/out-ann" "$WORK/out-bob" >&2; exit 1; }
        sleep 0.02
    done
    id=$(grep '^OnFileOffer	' "$WORK/out-bob" | tail -n 1 | tr '\t' '\n' | sed -n 's/^id=//p')
    rm -f "$WORK/inbox/"*
    [ -n "$rss_before" ] || rss_before=$(rss_kb "$PID_bob")
    begin=$(now)
    printf 'accept %s %s\n' "$id" "$WORK/inbox" >"$WORK/in-bob"
    tries=0
    until grep -q "^OnFile\(Done\|Failed\).*id=$id.*direction=download" "$WORK/out-bob"; do
        tries=$((tries + 1))
        [ "$tries" -lt 15000 ] || { log "the download did not end within 300 s"; exit 1; }
        rss=$(rss_kb "$PID_bob")
        if [ "$rss" -gt "$rss_peak" ]; then rss_peak=$rss; fi
        sleep 0.02
    done
    end=$(now)
    if ! grep -q "^OnFileDone.*id=$id.*direction=download" "$WORK/out-bob"; then
        log "the download failed:"
        grep "id=$id" "$WORK/out-bob" >&2
        exit 1
    fi
    [ "$(stat -c %s "$WORK/inbox/payload.bin")" = "$BYTES" ] || { log "the received file is incomplete"; exit 1; }
    rm -f "$WORK/inbox/"*
    kelvo_rate=$(calc "$BYTES / ($end - $begin) / 1048576")
    rss=$(rss_kb "$PID_bob")
    if [ "$rss" -gt "$rss_peak" ]; then rss_peak=$rss; fi
}

ratios=""
round=1
while [ "$round" -le "$ROUNDS" ]; do
    plain_copy
    kelvo_copy
    ratio=$(calc "$kelvo_rate / $plain_rate")
    log "round $round: plain TCP copy $plain_rate MB/s (receiver $plain_cpu), kelvo-peer $kelvo_rate MB/s, ratio $ratio"
    ratios="$ratios $ratio"
    round=$((round + 1))
done

# Where kelvo's time goes: the processes' CPU seconds for all rounds (the
# sender hashes each file once when offering it; the receiver hashes what
# it receives, which a plain copy does not).
cpu() { awk -v tck="$(getconf CLK_TCK)" '{ printf "user %.2f s, system %.2f s", $14 / tck, $15 / tck }' "/proc/$1/stat"; }
log "CPU for $ROUNDS offers of $SIZE_MB MB: sender $(cpu "$PID_ann"); receiver $(cpu "$PID_bob")"
median=$(echo $ratios | tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
growth=$(calc "($rss_peak - $rss_before) / 1024")
log "ratios:$ratios; bob's resident size ${rss_before} kB before, ${rss_peak} kB at most"
printf 'files: ratio_tcp=%.2f rss_growth_mb=%.1f\n' "$median" "$growth"
