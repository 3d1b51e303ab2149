#!/bin/sh
# Two Kelvo windows on one X display (Xvfb), each in a network namespace of
# its own on a bridge (192.0.2.0/24), exchange a file: anna drops it onto
# boris in her user list, boris saves it from the card on his message page
# with the keyboard (Alt+F, Enter), and both watch its progress. The links
# are slowed to a few megabytes a second (tc) so the progress can be seen.
# Pictures of both windows go into DIR at each step:
#   files-<tag>-1-dragged.png   anna drags the file over boris
#   files-<tag>-2-offered.png   anna's card waits; boris has a new message tab
#   files-<tag>-3-card.png      boris's message page with the offer's card
#   files-<tag>-4-progress.png  the file on its way, on both sides
#   files-<tag>-5-done.png      received (boris: Open folder) and sent
#   files-<tag>-6-declined.png  a second file, declined by boris
#   files-<tag>-7-console.png   both consoles with a line for each step
# Nothing networks in the machine's own namespace; everything is removed at
# the end, also on Ctrl-C.
#
#   sudo ./scripts/files_demo.sh DIR [--language english.lng] [--no-build]
#
# The drag itself is made inside anna's window process (tests/ui/files_demo,
# the window plus a stand-in for a file manager's drag): the display has no
# file manager to drag from. Clicks and keys come from outside (xdotool).
# Needs root and the packages of scripts/setup.sh (Xvfb, openbox, xdotool,
# imagemagick, iproute2).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/lan_namespaces.sh"
BIN=${KELVO_BIN:-$ROOT/build/bin}

SHOTS=""
LANGUAGE=english.lng
BUILD=1
while [ $# -gt 0 ]; do
    case $1 in
    --language) LANGUAGE=${2:?--language needs a file name}; shift ;;
    --no-build) BUILD=0 ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "files_demo.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) SHOTS=$1 ;;
    esac
    shift
done
[ -n "$SHOTS" ] || { echo "files_demo.sh: the folder for the pictures is missing (see --help)" >&2; exit 2; }
if [ "$(id -u)" != 0 ]; then
    echo "files_demo.sh: needs root for network namespaces" >&2
    exit 1
fi
if [ "$BUILD" = 1 ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target files_demo kelvo >&2
fi
[ -x "$BIN/files_demo" ] || { echo "files_demo.sh: $BIN/files_demo is missing" >&2; exit 1; }
mkdir -p "$SHOTS"
SHOTS=$(cd "$SHOTS" && pwd)
tag=$(echo "$LANGUAGE" | cut -c1-2)

lan_begin kfu
WORK=$(mktemp -d /tmp/kelvo-files.XXXXXX)

log() { echo "files_demo: $*" >&2; }
cleanup() {
    trap - EXIT INT TERM HUP
    { exec 4>&- 5>&-; } 2>/dev/null || true
    for pid in $PIDS; do stop_pid "$pid"; done
    lan_delete
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# ---- the LAN: two hosts on a bridge, each link slowed ------------------------

lan_hosts 2
for ns in "$PREFIX-h0" "$PREFIX-h1"; do
    ip netns exec "$ns" tc qdisc add dev v0 root tbf rate 24mbit burst 64kb latency 200ms
done
log "LAN $PREFIX: anna on 192.0.2.10, boris on 192.0.2.11"

# ---- the display ---------------------------------------------------------------

NS0="$PREFIX-h0"
ip netns exec "$NS0" Xvfb -displayfd 3 -nolisten tcp -screen 0 1400x620x24 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS="$! $PIDS"
wait_until 30 test -s "$WORK/display" || { log "Xvfb did not start"; cat "$WORK/xvfb.log" >&2; exit 1; }
DISPLAY=:$(cat "$WORK/display")
export DISPLAY
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
ip netns exec "$NS0" openbox >"$WORK/openbox.log" 2>&1 &
PIDS="$! $PIDS"
sleep 1

# ---- the two windows -----------------------------------------------------------

# window NAME INDEX LEFT: a folder of its own with chat.ini, a home whose
# download folder is known, and the program reading lines from a pipe.
window() {
    name=$1; n=$2; left=$3
    folder="$WORK/$name"
    mkdir -p "$folder" "$WORK/$name-home/.config" "$WORK/$name-home/Downloads" "$WORK/$name-runtime"
    chmod 700 "$WORK/$name-runtime"
    (cd data && find . -type f ! -name CMakeLists.txt) | while read -r f; do
        mkdir -p "$folder/$(dirname "$f")"
        cp "$BIN/$f" "$folder/$f"
    done
    printf 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n' >"$WORK/$name-home/.config/user-dirs.dirs"
    printf '[Main]\r\nMyName=%s\r\nMyNiks=%s\r\nLanguage=%s\r\nFormL=%s\r\nFormT=0\r\nFormW=690\r\nFormH=560\r\n' \
        "$name" "$name" "$LANGUAGE" "$left" >"$WORK/$name.ini"
    cat "$WORK/$name.ini" "$BIN/chat.ini" >"$folder/chat.ini"
    mkfifo "$WORK/$name.in"
    ip netns exec "$PREFIX-h$n" env HOME="$WORK/$name-home" XDG_RUNTIME_DIR="$WORK/$name-runtime" \
        "$BIN/files_demo" "$folder" <"$WORK/$name.in" >"$WORK/$name.log" 2>&1 &
    PIDS="$! $PIDS"
    echo $! >"$WORK/$name.pid"
}
window anna 0 0
exec 4>"$WORK/anna.in"
window boris 1 705
exec 5>"$WORK/boris.in"
logged() { grep -q "$2" "$WORK/$1.log"; }
for name in anna boris; do
    wait_until 60 logged "$name" 'files_demo: started' || { log "$name did not start:"; cat "$WORK/$name.log" >&2; exit 1; }
done

in_x() { ip netns exec "$NS0" "$@"; }
window_of() {
    wid=""
    tries=0
    while [ -z "$wid" ] && [ "$tries" -lt 100 ]; do
        wid=$(in_x xdotool search --onlyvisible --pid "$(cat "$WORK/$1.pid")" 2>/dev/null | head -n 1) || true
        [ -n "$wid" ] || { sleep 0.3; tries=$((tries + 1)); }
    done
    [ -n "$wid" ] || { log "the window of $1 never showed"; cat "$WORK/$1.log" >&2; exit 1; }
    echo "$wid"
}
ANNA=$(window_of anna)
BORIS=$(window_of boris)
# Side by side, whatever the window manager chose.
in_x xdotool windowmove "$ANNA" 0 0
in_x xdotool windowmove "$BORIS" 705 0
sleep 3   # the two announce themselves and see each other

shot() {
    sleep 0.8
    # Both windows with their frames: the top 586 rows of the screen.
    in_x import -window root -crop 1400x586+0+0 +repage "$SHOTS/files-$tag-$1.png"
    log "picture $SHOTS/files-$tag-$1.png"
}
height() { in_x xwininfo -id "$1" | awk '/^ *Height:/ { print $2 }'; }
# A click at a point of a window, then the pointer away.
click() { in_x xdotool mousemove --window "$1" "$2" "$3" click 1 mousemove 1399 619; }
keys() {
    in_x xdotool windowactivate --sync "$1" 2>/dev/null || in_x xdotool windowfocus "$1" || true
    shift
    in_x xdotool key --clearmodifiers "$@"
}

# ---- the exchange -----------------------------------------------------------

FILE="$WORK/anna-home/holiday-photos.zip"
head -c 40000000 /dev/urandom >"$FILE"

echo "hover boris $FILE" >&4
shot 1-dragged
echo "drop boris $FILE" >&4
wait_until 30 logged anna 'dropped and taken' || { log "the drop was not taken"; cat "$WORK/anna.log" >&2; exit 1; }
sleep 2   # hashed, offered, the message confirmed
shot 2-offered
# boris: his first message tab after "~", in the bottom row.
click "$BORIS" 80 $(($(height "$BORIS") - 12))
shot 3-card
keys "$BORIS" alt+f Return
sleep 4
shot 4-progress
wait_until 60 test -f "$WORK/boris-home/Downloads/holiday-photos.zip" || { log "the file never arrived"; exit 1; }
sleep 1
shot 5-done
if cmp -s "$FILE" "$WORK/boris-home/Downloads/holiday-photos.zip"; then
    log "boris has the same bytes as anna"
else
    log "the received file differs"
    exit 1
fi

# A second file, which boris declines from the keyboard: its card is the
# newest on the page both share now (the same second gives one page).
SECOND="$WORK/anna-home/notes.txt"
echo "the notes" >"$SECOND"
echo "drop boris $SECOND" >&4
sleep 3
click "$BORIS" 300 $(($(height "$BORIS") - 12))   # his second message tab
keys "$BORIS" alt+f Tab Tab Return
sleep 2
shot 6-declined
# Both consoles: the tab "#", first in the top row.
click "$ANNA" 14 12
click "$BORIS" 14 12
shot 7-console
