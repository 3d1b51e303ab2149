#!/bin/sh
# The update script. The launcher kelvo.sh runs it in the program folder,
# with no terminal, after the program has asked the user and is closing;
# everything it prints goes to kelvoupload.log, and the main steps also
# appear as desktop notifications when a session bus is there.
#
# It fetches the new installer kelvo_setup and its signature kelvo_setup.sig
# from the update server over anonymous FTP (curl), and accepts the installer
# only when the signature is a valid Ed25519 signature by the key in the
# transfer settings (openssl); nothing downloaded runs before that. Then it
# waits for the old program to end, runs the installer, merges chat.ini with
# `update`, removes what the update left, starts the program again and opens
# the help page. An installer whose version (its second line, covered by
# the signature) is older than the running program's is refused.
#
# Nothing is written through a link: whatever the script will create is
# removed first, downloads go into fresh files of mktemp's and take their
# names by renaming, and renames never move a file into a folder.
#
# While it runs, kelvo is called kelvo_old and the previous installer
# kelvo_setup_old, and the marker file INSTALLATION exists. Whatever fails
# (no server, no file, a bad signature, an installer that fails), both get
# their names back and the old program starts again; the old program and the
# previous installer are removed only once the new ones are in place.

cd "$(dirname "$0")" || exit 1

say() {
    printf '%s "%s"\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1"
}

notify() {
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
        return 0
    fi
    command -v notify-send >/dev/null 2>&1 || return 0
    # In the background: a session without a notification service must not
    # hold the update up.
    notify-send --app-name=Kelvo Kelvo "$1" </dev/null >/dev/null 2>&1 &
}

setting() {
    sed -n "s/^$1=//p" kelvoupload.txt 2>/dev/null | tail -n 1
}

# The values are checked again here because they end up in a URL and a key
# file: a host name or address with an optional port, a path of plain
# characters, the base64 text of an Ed25519 public key.
usable_server() {
    printf '%s\n' "$1" | grep -Eqx '([A-Za-z0-9][A-Za-z0-9.-]*|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?'
}

usable_path() {
    case $1 in
        '' | /* | *..* | *[!A-Za-z0-9/._-]*) return 1 ;;
    esac
}

usable_key() {
    case $1 in
        MCowBQYDK2VwAyEA*) ;;
        *) return 1 ;;
    esac
    case $1 in
        *[!A-Za-z0-9+/=]*) return 1 ;;
    esac
    [ ${#1} -eq 60 ]
}

# fetch REMOTE_PATH NAME: downloads into a fresh file, then renames it NAME.
fetch() {
    fresh=$(mktemp ./.kelvo_download.XXXXXX) || return 1
    if curl --fail --silent --show-error --proto =ftp \
        --connect-timeout 20 --max-time 900 \
        --output "$fresh" "ftp://$server/$1" && mv -fT "$fresh" "$2"; then
        return 0
    fi
    rm -f "$fresh"
    return 1
}

download() {
    if ! usable_server "$server" || ! usable_path "$path"; then
        say "No usable update server or path in kelvoupload.txt"
        return 1
    fi
    if ! command -v curl >/dev/null 2>&1; then
        say "curl MISSING"
        return 1
    fi
    fetch "$path" kelvo_setup && fetch "$path.sig" kelvo_setup.sig
}

signature_valid() {
    if ! usable_key "$key"; then
        say "No usable public key in kelvoupload.txt"
        return 1
    fi
    if [ ! -f kelvo_setup.sig ]; then
        say "kelvo_setup.sig MISSING"
        return 1
    fi
    if ! command -v openssl >/dev/null 2>&1; then
        say "openssl MISSING"
        return 1
    fi
    pem=$(mktemp ./.kelvoupload.XXXXXX) || return 1
    printf '%s\n' '-----BEGIN PUBLIC KEY-----' "$key" '-----END PUBLIC KEY-----' >"$pem" || {
        rm -f "$pem"
        return 1
    }
    openssl pkeyutl -verify -pubin -inkey "$pem" -rawin -in kelvo_setup -sigfile kelvo_setup.sig
    verified=$?
    rm -f "$pem"
    return $verified
}

# A version is numbers joined by dots.
usable_version() {
    case $1 in
        '' | *[!0-9.]* | .* | *. | *..*) return 1 ;;
    esac
}

# not_older NEW CURRENT: NEW is the same version as CURRENT or a later one.
not_older() {
    awk -v new="$1" -v current="$2" 'BEGIN {
        n = split(new, a, "."); m = split(current, b, ".")
        for (i = 1; i <= (n > m ? n : m); i++) {
            if (a[i] + 0 > b[i] + 0) exit 0
            if (a[i] + 0 < b[i] + 0) exit 1
        }
        exit 0
    }'
}

# The installer's version is its second line; one without is older than any.
version_acceptable() {
    offered=$(sed -n '2s/^# kelvo_setup version //p' kelvo_setup)
    if ! usable_version "$offered"; then
        say "kelvo_setup has no version"
        return 1
    fi
    usable_version "$version" || return 0
    if ! not_older "$offered" "$version"; then
        say "kelvo_setup $offered is older than $version"
        return 1
    fi
}

# The old program is the process with the given id and start time, so a
# later process that happens to get the same id is not waited for. A process
# that has ended but not yet been collected by its parent counts as ended.
old_program_running() {
    [ -n "$pid" ] || return 1
    fields=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || return 1
    [ -n "$fields" ] || return 1
    # shellcheck disable=SC2086 # split into the fields of /proc/PID/stat
    set -- $fields
    case $1 in
        Z | X | x) return 1 ;;
    esac
    [ -z "$started" ] || [ "${20}" = "$started" ]
}

wait_for_old_program() {
    half_seconds=0
    while old_program_running; do
        if [ "$half_seconds" -ge $((wait_seconds * 2)) ]; then
            say "Please close Kelvo!!!!"
            say "Please close Kelvo!!!!"
            say "Пожалуйста закройте Kelvo!!!!"
            say "Пожалуйста закройте Kelvo!!!!"
            notify "Please close Kelvo!!!! Пожалуйста закройте Kelvo!!!!"
            half_seconds=0
        fi
        sleep 0.5
        half_seconds=$((half_seconds + 1))
    done
}

install_new_version() {
    sh ./kelvo_setup
    status=$?
    if [ "$status" -ne 0 ] || [ ! -f kelvo ]; then
        say "kelvo_setup failed (exit status $status)"
        rm -f kelvo_setup
        return 1
    fi
    if [ -f update ]; then
        ./update || say "update failed (exit status $?)"
    else
        say "update MISSING"
    fi
    rm -f delchat.ini newchat.ini update kelvoupload_old.sh
    # Only now that the new program is in place do the old files go.
    rm -f kelvo_old
    if [ -e kelvo_setup_old ]; then rm -f kelvo_setup_old; else say "kelvo_setup_old MISSING"; fi
    return 0
}

restore_old_version() {
    rm -f delchat.ini newchat.ini update
    if [ -e kelvo_old ]; then mv -fT kelvo_old kelvo; else say "kelvo_old MISSING"; fi
    if [ -e kelvo_setup_old ]; then mv -fT kelvo_setup_old kelvo_setup; else say "kelvo_setup_old MISSING"; fi
    say "Installation NOT sucsesful"
    notify "Installation NOT sucsesful"
}

server=$(setting server)
path=$(setting path)
key=$(setting key)
pid=$(setting pid)
started=$(setting started)
wait_seconds=$(setting wait)
help=$(setting help)
version=$(setting version)
case $pid in *[!0-9]*) pid= ;; esac
case $started in *[!0-9]*) started= ;; esac
case $wait_seconds in '' | *[!0-9]*) wait_seconds=30 ;; esac
[ "$wait_seconds" -gt 0 ] || wait_seconds=1

# What this attempt creates goes first, so that nothing is written through
# a link left in its place; a link in place of a file it keeps goes too.
rm -f INSTALLATION kelvo_setup.sig kelvoupload.pem
for name in kelvo kelvo_setup kelvo_old kelvo_setup_old; do
    if [ -L "$name" ]; then rm -f "$name"; fi
done
(set -C && echo INSTALLATION >INSTALLATION)
if [ -e kelvo ]; then mv -fT kelvo kelvo_old; fi
if [ -e kelvo_setup ]; then mv -fT kelvo_setup kelvo_setup_old; else say "kelvo_setup MISSING"; fi

say "Downloading new version from ..."
notify "Downloading new version from $server ..."
sed 's/^/    /' kelvoupload.txt
download || rm -f kelvo_setup kelvo_setup.sig
rm -f kelvoupload.txt

accepted=no
if [ -f kelvo_setup ]; then
    if ! signature_valid; then
        say "kelvo_setup has no valid signature"
        rm -f kelvo_setup
    elif ! version_acceptable; then
        rm -f kelvo_setup
    else
        accepted=yes
    fi
fi
rm -f kelvo_setup.sig

if [ "$accepted" = yes ]; then
    say "Download complite."
    [ -e kelvo_old ] || say "kelvo_old MISSING"
    wait_for_old_program
    if install_new_version; then
        say "Installation sucsesful"
        notify "Installation sucsesful"
    else
        restore_old_version
    fi
else
    say "Can't download kelvo_setup from $server"
    restore_old_version
    # The old program starts again below: not while it is still ending.
    wait_for_old_program
fi

if [ -e INSTALLATION ]; then rm -f INSTALLATION; else say "INSTALLATION MISSING"; fi
if [ -f kelvo ]; then
    ./kelvo </dev/null >/dev/null 2>&1 &
fi
if usable_path "$help" && [ -f "$help" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] &&
    command -v xdg-open >/dev/null 2>&1; then
    xdg-open "$(pwd)/$help" </dev/null >/dev/null 2>&1 &
fi
rm -f kelvoupload.sh
