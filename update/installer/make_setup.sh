#!/bin/sh
# make_setup.sh OUTPUT FOLDER: makes the installer OUTPUT from the files of
# FOLDER, laid out as they go into the program folder (see setup_header.sh).
set -eu
out=$1
folder=$2
header=$(dirname "$0")/setup_header.sh
tmp="$out.part"
mkdir -p "$(dirname "$out")"
{
    cat "$header"
    echo __KELVO_PAYLOAD__
    tar -czf - -C "$folder" --sort=name --owner=0 --group=0 --numeric-owner .
} >"$tmp"
chmod 755 "$tmp"
mv -f "$tmp" "$out"
