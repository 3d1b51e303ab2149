#!/bin/sh
# Resident memory of the Kelvo window on the two kinds of display, beside
# bench_startup (which measures offscreen): under X11 (Xvfb with openbox)
# and as a Wayland client of a headless sway, each against the bare window
# (bare_window, one QTextEdit) on the same display. On Wayland the window
# is also measured with Qt's EGL buffer integration forced on, which is what
# it loaded before it kept to shared-memory buffers.
#
#   sudo bench/display_memory.sh [BUILD_BIN]     (default: build/bin)
#
# Everything runs in a network namespace of its own (only the loopback), so
# the window's announcements reach no network; removed at the end.
# Needs root, and xvfb, openbox, sway and qt6-wayland (scripts/setup.sh).
# Last line: "display_memory: x11_mb=X wayland_mb=Y" (kelvo's VmRSS).
set -eu
cd "$(dirname "$0")/.."
BIN=$(cd "${1:-build/bin}" && pwd)
SETTLE=4
[ "$(id -u)" = 0 ] || { echo "display_memory: needs root (network namespace)" >&2; exit 1; }
for p in Xvfb openbox sway setpriv; do
    command -v $p >/dev/null || { echo "display_memory: $p is missing (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$BIN/kelvo" ] && [ -x "$BIN/bare_window" ] || { echo "display_memory: build kelvo and bare_window first" >&2; exit 1; }

NS="kmem$$x$(od -An -N2 -tx2 /dev/urandom | tr -d ' ')"
WORK=$(mktemp -d /tmp/kelvo-memory.XXXXXX)
PIDS=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    sleep 0.5
    ip netns delete "$NS" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
ip netns add "$NS"
ip -n "$NS" link set lo up
in_ns() { ip netns exec "$NS" "$@"; }

# The window runs from a folder of its own, so its chat.ini is not the build's.
mkdir -p "$WORK/kelvo"
cp -r "$BIN"/. "$WORK/kelvo/"

# The resident memory (MB) of a program once it has settled; then it ends.
measure() { # name, then the environment and program
    name=$1; shift
    in_ns env "$@" >"$WORK/$name.log" 2>&1 &
    sleep "$SETTLE"
    rss=""
    for pid in $(ip netns pids "$NS"); do
        comm=$(cat /proc/"$pid"/comm 2>/dev/null || true)
        case $comm in kelvo | bare_window)
            rss=$(awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' /proc/"$pid"/status)
            kill "$pid" ;;
        esac
    done
    sleep 0.5
    [ -n "$rss" ] || { echo "display_memory: $name did not run; its output:" >&2; cat "$WORK/$name.log" >&2; exit 1; }
    echo "$rss"
}

# X11
in_ns Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
PIDS="$PIDS $!"
for _ in $(seq 50); do [ -s "$WORK/display" ] && break; sleep 0.2; done
D=:$(cat "$WORK/display")
in_ns env DISPLAY=$D openbox >"$WORK/openbox.log" 2>&1 &
PIDS="$PIDS $!"
sleep 1
x_kelvo=$(cd "$WORK/kelvo" && measure x11-kelvo DISPLAY=$D QT_QPA_PLATFORM=xcb ./kelvo)
x_bare=$(measure x11-bare DISPLAY=$D QT_QPA_PLATFORM=xcb "$BIN/bare_window")

# Wayland: sway refuses to run as root, so it runs as nobody.
RUN="$WORK/run"
mkdir -p "$RUN"
chmod 711 "$WORK"
chown 65534:65534 "$RUN"
chmod 700 "$RUN"
echo "output HEADLESS-1 resolution 1280x1024" >"$RUN/sway.conf"
in_ns setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$RUN" \
    XDG_RUNTIME_DIR="$RUN" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$RUN/sway.conf" >"$WORK/sway.log" 2>&1 &
PIDS="$PIDS $!"
for _ in $(seq 50); do [ -S "$RUN/wayland-1" ] && break; sleep 0.2; done
W="XDG_RUNTIME_DIR=$RUN WAYLAND_DISPLAY=wayland-1 QT_QPA_PLATFORM=wayland"
w_kelvo=$(cd "$WORK/kelvo" && measure wl-kelvo $W ./kelvo)
w_egl=$(cd "$WORK/kelvo" && measure wl-kelvo-egl $W QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=wayland-egl ./kelvo)
w_bare=$(measure wl-bare $W "$BIN/bare_window")

echo "resident memory after $SETTLE s (MB):"
echo "  X11:     kelvo $x_kelvo, bare window $x_bare"
echo "  Wayland: kelvo $w_kelvo, bare window $w_bare; kelvo with Qt's EGL buffers $w_egl"
echo "display_memory: x11_mb=$x_kelvo wayland_mb=$w_kelvo"
