#!/bin/sh
# kelvo_setup: the Kelvo installer. It puts the programs and data files of
# this version into the folder it lies in (or the folder given as its one
# argument) and leaves there `update`, delchat.ini and newchat.ini for the
# settings merge that follows; chat.ini is not touched. It writes nothing
# until the whole archive has unpacked into a scratch folder beside the
# target, then moves each file into place by renaming, so a running program
# keeps its own file and a broken archive changes nothing.
#
# Made by make_setup.sh: this script, a line that says only
# __KELVO_PAYLOAD__, then a gzip-compressed tar archive.
set -eu
umask 022

target=${1:-$(dirname "$0")}
target=$(cd "$target" && pwd)
line=$(awk '/^__KELVO_PAYLOAD__$/ { print NR + 1; exit }' "$0")
if [ -z "$line" ]; then
    echo "kelvo_setup: no archive in $0" >&2
    exit 1
fi

stage=$(mktemp -d "$target/.kelvo_setup.XXXXXX")
trap 'rm -rf "$stage"' EXIT
trap 'exit 1' HUP INT TERM
tail -n +"$line" "$0" | tar -xzf - -C "$stage" --no-same-owner

cd "$stage"
find . -type d ! -name . -exec sh -c 'for d; do mkdir -p "$0/$d" || exit 1; done' "$target" {} +
find . ! -type d -exec sh -c 'for f; do mv -f "$f" "$0/$f" || exit 1; echo "kelvo_setup: $f"; done' "$target" {} +
exit 0
