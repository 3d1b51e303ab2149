#!/bin/sh
# Runs a command in a network namespace of its own with only the loopback
# interface up: its sockets, and those of every process it starts, never
# touch the machine's network. The namespace ends with the last of them.
set -eu
if [ "$(id -u)" = 0 ]; then
    exec unshare --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec unshare --user --map-root-user --net -- sh -c 'ip link set lo up && exec "$@"' sh "$@"
