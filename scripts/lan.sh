#!/bin/sh
# A small LAN on this machine, to try Kelvo without a network: network
# namespaces joined by a bridge (192.0.2.0/24), a few kelvo-peer bots that
# talk (colours, smileys, nick links, a topic, a private message, a message
# to all, a bell), and the window kelvo as user "anna" on a host of its own.
# Nothing networks in the machine's own namespace; everything is removed at
# the end, also on Ctrl-C.
#
#   sudo -E ./scripts/lan.sh                the window on your display; ends
#                                           when you close it (or Ctrl-C)
#   sudo ./scripts/lan.sh --shots DIR       under Xvfb, no display needed:
#                                           screenshots into DIR, then ends
# Options:
#   --language FILE   english.lng or russian.lng (default: chat.ini's, and
#                     without one there the desktop's: LC_ALL, LC_MESSAGES,
#                     LANG; screenshots are then named default-*.png)
#   --bots N          2 or 3 bots (default 3)
#   --scale N         the window at N times its size (QT_SCALE_FACTOR), to
#                     look at the pictures at 2x
#   --keep            keep the window's folder (chat.ini, logs) and say where
#   --no-build        use the programs in build/bin as they are
#   --history         with --shots: then the window closed and started again
#                     (each page shows its last lines above "earlier"), and
#                     the find bar (Ctrl+F) on the page and in all
#                     conversations: history-*.png
#   --person          with --shots: a conversation per person: bot 1 writes
#                     twice, the window replies on bot 1's page (person-reply),
#                     bot 1 writes again, then the window is closed and started
#                     again and bot 1's page shown (person-restored)
#   --members         the user list narrowed to the shown channel's members
#                     (ChannelMembersOnly=1); the third bot starts after the
#                     window with the channels Main and Quake only, so the
#                     window hears which it has open; with --shots, then Cs
#                     and Quake shown: members-cs.png, members-quake.png
# Needs root (network namespaces) and the packages of scripts/setup.sh.
# The window runs from a copy of build/bin's kelvo and data in a temporary
# folder, so its chat.ini is its own.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/lan_namespaces.sh"
BIN=${KELVO_BIN:-$ROOT/build/bin}

SHOTS=""
LANGUAGE=""
BOTS=3
SCALE=1
KEEP=0
BUILD=1
HISTORY=0
KEYS=0
MEMBERS=0
PERSON=0
while [ $# -gt 0 ]; do
    case $1 in
    --shots) SHOTS=${2:?--shots needs a folder}; shift ;;
    --language) LANGUAGE=${2:?--language needs a file name}; shift ;;
    --bots) BOTS=${2:?--bots needs 2 or 3}; shift ;;
    --scale) SCALE=${2:?--scale needs a factor}; shift ;;
    --keep) KEEP=1 ;;
    --no-build) BUILD=0 ;;
    --history) HISTORY=1 ;;
    --keys) KEYS=1 ;;
    --members) MEMBERS=1 ;;
    --person) PERSON=1 ;;
    -h | --help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "lan.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done
case $BOTS in 2 | 3) ;; *) echo "lan.sh: --bots takes 2 or 3" >&2; exit 2 ;; esac
case $SCALE in 1 | 2 | 3) ;; *) echo "lan.sh: --scale takes 1, 2 or 3" >&2; exit 2 ;; esac
[ "$SCALE" = 1 ] || export QT_SCALE_FACTOR="$SCALE"
case $LANGUAGE in "" | *.lng) ;; *) echo "lan.sh: --language takes a file name such as english.lng" >&2; exit 2 ;; esac
if [ "$(id -u)" != 0 ]; then
    echo "lan.sh: needs root for network namespaces (sudo -E ./scripts/lan.sh)" >&2
    exit 1
fi
if [ -z "$SHOTS" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "lan.sh: no display (DISPLAY or WAYLAND_DISPLAY; sudo -E keeps them); use --shots DIR to run under Xvfb" >&2
    exit 1
fi

if [ "$BUILD" = 1 ]; then
    ./scripts/setup.sh >&2
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build -j"$(nproc)" --target kelvo kelvo-peer >&2
fi
for program in kelvo kelvo-peer; do
    [ -x "$BIN/$program" ] || { echo "lan.sh: $BIN/$program is missing" >&2; exit 1; }
done
[ -f "$BIN/kelvo_sound.so" ] || { echo "lan.sh: $BIN/kelvo_sound.so (the window's sounds) is missing" >&2; exit 1; }

# ---- names, clean-up -------------------------------------------------------

lan_begin klan
WORK=$(mktemp -d /tmp/kelvo-lan.XXXXXX)
# PIDS: the bots, Xvfb and openbox, ended after the window
KELVO_PID=""

log() { echo "lan: $*" >&2; }

cleanup() {
    trap - EXIT INT TERM HUP
    # The window first and gently: it says goodbye and saves chat.ini.
    [ -z "$KELVO_PID" ] || stop_pid "$KELVO_PID"
    # End of input: the bots say goodbye too.
    { exec 4>&- 5>&- 6>&-; } 2>/dev/null || true
    for pid in $PIDS; do stop_pid "$pid"; done
    lan_delete
    if [ "$KEEP" = 1 ]; then log "kept $WORK (the window's folder is $WORK/kelvo)"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# ---- the LAN -----------------------------------------------------------------

lan_hosts "$((BOTS + 1))"
log "LAN $PREFIX: window on $(host_address 0), $BOTS bots from $(host_address 1)"

# ---- the window's folder ------------------------------------------------------

NICK=anna
FOLDER="$WORK/kelvo"
mkdir -p "$FOLDER"
# The program with its sound module (opened at the first sound; without it
# the window is silent).
for program in kelvo kelvo_sound.so; do
    cp "$BIN/$program" "$FOLDER/"
done
(cd data && find . -type f ! -name CMakeLists.txt) | while read -r f; do
    mkdir -p "$FOLDER/$(dirname "$f")"
    cp "$BIN/$f" "$FOLDER/$f"
done
{
    printf '[Main]\r\nMyName=%s\r\nMyNiks=%s\r\nChanelHotNik=1\r\n' "$NICK" "$NICK"
    [ -z "$LANGUAGE" ] || printf 'Language=%s\r\n' "$LANGUAGE"
    [ "$MEMBERS" = 0 ] || printf 'ChannelMembersOnly=1\r\n'
} >"$WORK/main.ini"
cat "$WORK/main.ini" "$BIN/chat.ini" >"$FOLDER/chat.ini"

# ---- bots -------------------------------------------------------------------

BOT_NAMES="boris vera dima"
bot_name() { echo "$BOT_NAMES" | cut -d' ' -f"$1"; }

# Bot n reads its commands from a pipe held open on descriptor 3 + n.
start_bot() {
    n=$1
    shift
    name=$(bot_name "$n")
    mkfifo "$WORK/$name.in"
    ip netns exec "$(host_ns "$n")" "$BIN/kelvo-peer" --nick "$name" --about "bot $name on the test LAN" "$@" \
        <"$WORK/$name.in" >"$WORK/$name.log" 2>&1 &
    PIDS="$PIDS $!"
    case $n in 1) exec 4>"$WORK/$name.in" ;; 2) exec 5>"$WORK/$name.in" ;; 3) exec 6>"$WORK/$name.in" ;; esac
}

bot() {
    n=$1; shift
    [ "$n" -le "$BOTS" ] || return 0
    case $n in 1) echo "$*" >&4 ;; 2) echo "$*" >&5 ;; 3) echo "$*" >&6 ;; esac
    sleep 0.4
}

logged() { grep -q "$2" "$WORK/$1.log"; }

# With --members the third bot starts after the window (see below).
EARLY_BOTS=$BOTS
[ "$MEMBERS" = 0 ] || [ "$BOTS" -lt 3 ] || EARLY_BOTS=2
bot_started() {
    wait_until 30 logged "$(bot_name "$1")" '^started' || { log "bot $(bot_name "$1") did not start:"; cat "$WORK/$(bot_name "$1").log" >&2; exit 1; }
}
n=1
while [ "$n" -le "$EARLY_BOTS" ]; do
    start_bot "$n"
    n=$((n + 1))
done
n=1
while [ "$n" -le "$EARLY_BOTS" ]; do
    bot_started "$n"
    n=$((n + 1))
done

# ---- the window ---------------------------------------------------------------

NS0=$(host_ns 0)
# How long the window may take to join and show: a loaded machine needs a
# while for the first start (fonts, the chat view), so be generous.
WINDOW_SECONDS=60
in_window_ns() { ip netns exec "$NS0" "$@"; }

if [ -n "$SHOTS" ]; then
    mkdir -p "$SHOTS"
    SHOTS=$(cd "$SHOTS" && pwd)
    ip netns exec "$NS0" Xvfb -displayfd 3 -nolisten tcp -screen 0 "$((1280 * SCALE))x$((1024 * SCALE))x24" 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    PIDS="$! $PIDS"
    wait_until 30 test -s "$WORK/display" || { log "Xvfb did not start"; cat "$WORK/xvfb.log" >&2; exit 1; }
    DISPLAY=:$(cat "$WORK/display")
    export DISPLAY
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    ip netns exec "$NS0" openbox >"$WORK/openbox.log" 2>&1 &
    PIDS="$! $PIDS"
fi

# The window's sounds go to the desktop's sound server. Under sudo the
# window runs as root and finds the user's server (and its cookie) only
# when told; PULSE_SERVER, when given, is used as it is.
if [ -z "$SHOTS" ] && [ -z "${PULSE_SERVER:-}" ] && [ -n "${SUDO_UID:-}" ]; then
    socket="/run/user/$SUDO_UID/pulse/native"
    if [ -S "$socket" ]; then
        export PULSE_SERVER="unix:$socket"
        cookie="$(getent passwd "$SUDO_UID" | cut -d: -f6)/.config/pulse/cookie"
        [ ! -f "$cookie" ] || export PULSE_COOKIE="$cookie"
    fi
fi

# A private session bus (tray, notifications, screen saver); the window's
# own process id goes to a file so it can be ended by that id.
start_window() {
    rm -f "$WORK/kelvo.pid"
    ip netns exec "$NS0" dbus-run-session -- sh -c 'echo $$ >"$1"; exec "$2"' sh "$WORK/kelvo.pid" "$FOLDER/kelvo" \
        >>"$WORK/kelvo.log" 2>&1 &
    SESSION_PID=$!
    PIDS="$SESSION_PID $PIDS"
    wait_until 30 test -s "$WORK/kelvo.pid" || { log "kelvo did not start"; cat "$WORK/kelvo.log" >&2; exit 1; }
    KELVO_PID=$(cat "$WORK/kelvo.pid")
    log "kelvo runs (process $KELVO_PID, folder $FOLDER)"
}
start_window

n=1
while [ "$n" -le "$EARLY_BOTS" ]; do
    wait_until "$WINDOW_SECONDS" logged "$(bot_name "$n")" "^OnNewUser.*nick=$NICK" ||
        { log "bot $(bot_name "$n") never saw $NICK join; the window's output:"; cat "$WORK/kelvo.log" >&2; exit 1; }
    n=$((n + 1))
done
if [ "$EARLY_BOTS" -lt "$BOTS" ]; then
    start_bot 3 --channels Main,Quake
    bot_started 3
    sleep 1
fi

# ---- the conversation ---------------------------------------------------------

# Bot 3, when there is one, only adds to the channel talk.
if [ "$LANGUAGE" = english.lng ]; then
    bot 1 "say Main Hello everyone :) who is coming for lunch?"
    bot 2 "say Main #^FF0000Me!#^000000 in five minutes ;)"
    bot 3 "say Main :#$NICK^#K, are you with us? #^0022FFblue#^000000, #^008800green#^000000 and :D"
    bot 2 "topic Main Lunch at one 8)"
    bot 1 "say Main The menu: http://wiki.lan/lunch (or www.canteen.lan). Café ☕ 😀"
    bot 1 "say Cs anyone for a match tonight, $NICK?"
    bot 1 "msg $NICK Hi! Have a look at the topic in Main :P"
    bot 2 "all The server restarts at six tonight"
    bot 2 "bell $NICK 1"
else
    bot 1 "say Main Привет всем :) кто идёт обедать?"
    bot 2 "say Main #^FF0000Я!#^000000 через пять минут ;)"
    bot 3 "say Main :#$NICK^#K, ты с нами? #^0022FFсиний#^000000, #^008800зелёный#^000000 и :D"
    bot 2 "topic Main Обед в час 8)"
    bot 1 "say Main Меню: http://wiki.lan/obed (или www.canteen.lan). Café ☕ 😀"
    bot 1 "say Cs $NICK, кто сегодня играет?"
    bot 1 "msg $NICK Привет! Посмотри тему в Main :P"
    bot 2 "all Сервер перезагрузится в шесть вечера"
    bot 2 "bell $NICK 1"
fi
sleep 1

# ---- screenshots ------------------------------------------------------------

if [ -n "$SHOTS" ]; then
    tag=default
    [ -z "$LANGUAGE" ] || tag=$(echo "$LANGUAGE" | cut -c1-2)
    [ "$SCALE" = 1 ] || tag="$tag-${SCALE}x"
    # Asked again and again rather than with --sync, which can miss a window
    # that was mapped while it started listening.
    find_window() {
        wid=""
        waited=0
        while [ -z "$wid" ] && [ "$waited" -lt "$((WINDOW_SECONDS * 2))" ]; do
            wid=$(in_window_ns xdotool search --onlyvisible --name Kelvo 2>/dev/null | head -n 1) || true
            [ -n "$wid" ] || { sleep 0.5; waited=$((waited + 1)); }
        done
        [ -n "$wid" ] || { log "the window never showed"; cat "$WORK/kelvo.log" >&2; exit 1; }
    }
    find_window
    # The window with its frame (the window manager's extents), as on a
    # desktop; the tab rows are found from the client area's height.
    geometry() {
        in_window_ns xwininfo -id "$wid" | awk '
            /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
            /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 }
            END { print x, y, w, h }'
        in_window_ns xprop -id "$wid" _NET_FRAME_EXTENTS | tr -d ',' | awk '$2 == "=" { print $3, $4, $5, $6 }'
    }
    shot() {
        sleep 0.7
        in_window_ns import -window root "$WORK/root.png"
        set -- "$1" $(geometry)
        # $2..$5: client x y width height; $6..$9: frame left right top bottom
        crop="$(($4 + ${6:-0} + ${7:-0}))x$(($5 + ${8:-0} + ${9:-0}))+$(($2 - ${6:-0}))+$(($3 - ${8:-0}))"
        in_window_ns convert "$WORK/root.png" -crop "$crop" +repage "$SHOTS/$tag-$1.png"
        log "screenshot $SHOTS/$tag-$1.png"
    }
    HEIGHT=$(geometry | head -n 1 | cut -d' ' -f4)
    # Clicks at a point of the window, then takes the pointer off it.
    click() { in_window_ns xdotool mousemove --window "$wid" "$1" "$2" click 1 mousemove 0 0; }
    in_window_ns import -window root "$SHOTS/$tag-desktop.png"
    log "screenshot $SHOTS/$tag-desktop.png"
    shot channel
    click $((14 * SCALE)) $((12 * SCALE))               # the console tab "#", first in the top row
    shot console
    click $((80 * SCALE)) $((HEIGHT - 12 * SCALE))      # the first message tab after "~", bottom row
    shot private
    if [ "$PERSON" = 1 ]; then
        # bot 1's page is shown: a second message, a reply typed on the page
        # (above the conversation) and sent with Ctrl+Enter; the page stays.
        if [ "$LANGUAGE" = english.lng ]; then
            second="Are you coming?"; reply="On my way, keep me a seat"; third="Great, see you"
        else
            second="Ты идёшь?"; reply="Уже иду, займи мне место"; third="Отлично, до встречи"
        fi
        bot 1 "msg $NICK $second"
        sleep 1
        in_window_ns xdotool windowactivate --sync "$wid" 2>/dev/null || in_window_ns xdotool windowfocus "$wid" || true
        in_window_ns xdotool type --delay 40 "$reply"
        in_window_ns xdotool key --window "$wid" --clearmodifiers ctrl+Return
        sleep 1
        shot person-reply
        bot 1 "msg $NICK $third"
        sleep 1
        stop_pid "$KELVO_PID"
        wait_until 10 gone "$SESSION_PID" || true
        start_window
        find_window
        sleep 2
        HEIGHT=$(geometry | head -n 1 | cut -d' ' -f4)
        click $((80 * SCALE)) $((HEIGHT - 12 * SCALE))  # the first message tab after "~": bot 1's page
        shot person-restored
    fi
    if [ "$MEMBERS" = 1 ]; then
        # From the console, Shift+Tab in the composer shows the next channel.
        click $((14 * SCALE)) $((12 * SCALE))
        in_window_ns xdotool windowactivate --sync "$wid" 2>/dev/null || in_window_ns xdotool windowfocus "$wid" || true
        in_window_ns xdotool key --window "$wid" --clearmodifiers shift+Tab shift+Tab   # Main, Cs
        shot members-cs
        in_window_ns xdotool key --window "$wid" --clearmodifiers shift+Tab             # Quake
        shot members-quake
    fi
    if [ "$HISTORY" = 1 ]; then
        # Closed and started again: the conversation is back, above "earlier".
        stop_pid "$KELVO_PID"
        wait_until 10 gone "$SESSION_PID" || true
        start_window
        find_window
        sleep 2
        if [ "$LANGUAGE" = english.lng ]; then word=lunch; back="back after lunch"; else word=обед; back="вернулся с обеда"; fi
        bot 1 "say Main $back"
        shot history-restored
        keys() { in_window_ns xdotool key --window "$wid" --clearmodifiers "$@"; }
        in_window_ns xdotool windowactivate --sync "$wid" 2>/dev/null || in_window_ns xdotool windowfocus "$wid" || true
        keys ctrl+f
        in_window_ns xdotool type --delay 60 "$word"
        shot history-find-page
        keys Tab Down shift+Tab                   # scope: all conversations
        keys End
        in_window_ns xdotool type --delay 60 "*"  # words that begin so
        keys Return                               # the first hit chosen
        shot history-find-all
    fi
    if [ "$KEYS" = 1 ]; then
        # Without the mouse: each part reached by its key, its menu opened
        # by the Menu key or Shift+F10 at the selected item.
        press() { in_window_ns xdotool key --window "$wid" --clearmodifiers "$@"; }
        in_window_ns xdotool windowactivate --sync "$wid" 2>/dev/null || in_window_ns xdotool windowfocus "$wid" || true
        press alt+u Home Down Down Menu
        shot keys-user-menu
        press Escape Escape alt+c Right Right shift+F10
        shot keys-channel-menu
        press Escape Tab
        shot keys-join-button
        press Escape
        in_window_ns xdotool type --delay 40 "draft"
        press Menu
        shot keys-composer-menu
        press Escape Escape
    fi
fi

# ---- interactive ------------------------------------------------------------

if [ -z "$SHOTS" ]; then
    log "close the window or press Ctrl-C to end"
    count=0
    while alive "$KELVO_PID"; do
        sleep 1
        count=$((count + 1))
        # Some life on the channel now and then.
        case $((count % 45)) in
        15) bot 1 "say Main :)" ;;
        30) bot 2 "say Main #^008800ok#^000000 ;)" ;;
        esac
    done
fi
