#!/bin/sh
# The window under a flood: kelvo under Xvfb on a host of its own, showing
# channel Main, while kelvo-peer bots on other hosts of a namespace LAN
# (192.0.2.0/24 on a bridge, as scripts/lan.sh builds it) send chat lines
# to Main at a steady rate and a few more bots (the probers) ask the window
# for its info text, each from its own address as often as the window
# answers one address (once a second), one question at a time. Nothing
# networks in the machine's own namespace; everything is removed at the end.
#
#   sudo ./scripts/flood.sh [--seconds N] [--rate LINES_PER_S] [--bots N]
#                           [--probers N] [--max-lines N] [--no-build]
#
# Measured:
#   rss_growth_mb   the window's resident memory at the end less at the
#                   end of the first fifth of the flood
#   per_line_ratio  the window's CPU time in the last fifth of the flood
#                   over the first fifth (the same number of lines each)
#   rtt_p95_ms      the 95th percentile of the info requests' round trips
#                   (the window answers them on its one thread); the line
#                   before the last says over how many answers, and how
#                   many questions went unanswered
#   drops           datagrams the kernel dropped for the window's full
#                   receive buffer (UDP RcvbufErrors of its namespace)
# Last line: flood: rss_growth_mb=X per_line_ratio=Y rtt_p95_ms=Z drops=N
# Defaults: 120 s, 200 lines a second from 10 bots, 3 probers (about 2.4
# questions a second in all, within the window's 4 answers a second),
# chat.ini's bound of lines (--max-lines sets MaxChatLines; 0 keeps every
# line).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/lan_namespaces.sh"
BIN=${KELVO_BIN:-$ROOT/build/bin}

SECONDS_RUN=120
RATE=200
BOTS=10
PROBERS=3
MAX_LINES=""
BUILD=1
while [ $# -gt 0 ]; do
    case $1 in
    --seconds) SECONDS_RUN=${2:?}; shift ;;
    --rate) RATE=${2:?}; shift ;;
    --bots) BOTS=${2:?}; shift ;;
    --probers) PROBERS=${2:?}; shift ;;
    --max-lines) MAX_LINES=${2:?}; shift ;;
    --no-build) BUILD=0 ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "flood.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
if [ "$(id -u)" != 0 ]; then
    echo "flood.sh: needs root for network namespaces" >&2
    exit 1
fi
if [ "$BUILD" = 1 ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target kelvo kelvo-peer >&2
fi
for program in kelvo kelvo-peer; do
    [ -x "$BIN/$program" ] || { echo "flood.sh: $BIN/$program is missing" >&2; exit 1; }
done

lan_begin kfld
WORK=$(mktemp -d /tmp/kelvo-flood.XXXXXX)
KELVO_PID=""
log() { echo "flood: $*" >&2; }
cleanup() {
    trap - EXIT INT TERM HUP
    [ -z "$KELVO_PID" ] || stop_pid "$KELVO_PID"
    for pid in $PIDS; do stop_pid "$pid"; done
    lan_delete
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# ---- the LAN: host 0 the window, 1..BOTS the flooding bots, then the probers

lan_hosts "$((BOTS + PROBERS + 1))"
NS0=$(host_ns 0)
log "LAN $PREFIX: window on $(host_address 0), $BOTS bots, $PROBERS probers from $(host_address $((BOTS + 1)))"

# ---- the window under Xvfb ------------------------------------------------------

FOLDER="$WORK/kelvo"
mkdir -p "$FOLDER"
cp "$BIN/kelvo" "$FOLDER/"
[ ! -f "$BIN/kelvo_sound.so" ] || cp "$BIN/kelvo_sound.so" "$FOLDER/"
(cd data && find . -type f ! -name CMakeLists.txt) | while read -r f; do
    mkdir -p "$FOLDER/$(dirname "$f")"
    cp "$BIN/$f" "$FOLDER/$f"
done
{
    printf '[Main]\r\nMyName=anna\r\nMyNiks=anna\r\nChanelHotNik=1\r\nLanguage=english.lng\r\n'
    [ -z "$MAX_LINES" ] || printf 'MaxChatLines=%s\r\n' "$MAX_LINES"
} >"$WORK/main.ini"
cat "$WORK/main.ini" "$BIN/chat.ini" >"$FOLDER/chat.ini"

ip netns exec "$NS0" Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS="$! $PIDS"
wait_until 30 test -s "$WORK/display" || { log "Xvfb did not start"; exit 1; }
DISPLAY=:$(cat "$WORK/display")
export DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK/runtime"
unset WAYLAND_DISPLAY
mkdir -m 700 "$XDG_RUNTIME_DIR"
# ---- the bots and the measurement ----------------------------------------------

NAMESPACE_LIST=""
n=1
while [ "$n" -le "$((BOTS + PROBERS))" ]; do
    NAMESPACE_LIST="$NAMESPACE_LIST $(host_ns "$n")"
    n=$((n + 1))
done
# The bots first (they see the window join), then the window.
python3 "$ROOT/scripts/flood_driver.py" "$BIN/kelvo-peer" "$WORK" "$NS0" "$SECONDS_RUN" "$RATE" "$PROBERS" \
    $NAMESPACE_LIST &
DRIVER_PID=$!
PIDS="$DRIVER_PID $PIDS"
wait_until 60 test -e "$WORK/bots.ready" || { log "the bots did not start"; exit 1; }
ip netns exec "$NS0" dbus-run-session -- sh -c 'echo $$ >"$1"; exec "$2"' sh "$WORK/kelvo.pid" "$FOLDER/kelvo" \
    >"$WORK/kelvo.log" 2>&1 &
PIDS="$! $PIDS"
wait_until 30 test -s "$WORK/kelvo.pid" || { log "kelvo did not start"; cat "$WORK/kelvo.log" >&2; exit 1; }
KELVO_PID=$(cat "$WORK/kelvo.pid")

wait "$DRIVER_PID"
