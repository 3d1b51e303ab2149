#!/bin/sh
# make_setup.sh OUTPUT FOLDER VERSION: makes the installer OUTPUT of version
# VERSION from the files of FOLDER, laid out as they go into the program
# folder (see setup_header.sh). The version is the installer's second line,
# "# kelvo_setup version X.Y.Z", so the signature covers it and the update
# script can refuse an older installer than the program it replaces.
set -eu
out=$1
folder=$2
version=$3
case $version in
    '' | *[!0-9.]* | .* | *. | *..*)
        echo "make_setup.sh: not a version: $version" >&2
        exit 1
        ;;
esac
header=$(dirname "$0")/setup_header.sh
tmp="$out.part"
mkdir -p "$(dirname "$out")"
{
    head -n 1 "$header"
    echo "# kelvo_setup version $version"
    tail -n +2 "$header"
    echo __KELVO_PAYLOAD__
    tar -czf - -C "$folder" --sort=name --owner=0 --group=0 --numeric-owner .
} >"$tmp"
chmod 755 "$tmp"
mv -f "$tmp" "$out"
