#!/bin/sh
# stage_setup.sh STAGE BIN DATA DELCHAT PROGRAM...: lays out in STAGE what
# the installer carries: the named programs from BIN (stripped), the data
# files of DATA, the help pages of BIN/help, delchat.ini, and the default
# chat.ini of DATA as newchat.ini. chat.ini itself is never carried: the
# user's settings stay, and `update` adds only what they lack.
set -eu
stage=$1
bin=$2
data=$3
delchat=$4
shift 4

rm -rf "$stage"
mkdir -p "$stage"
for program in "$@"; do
    [ -n "$program" ] || continue
    cp "$bin/$program" "$stage/$program"
    if command -v strip >/dev/null 2>&1; then strip --strip-unneeded "$stage/$program"; fi
done
for item in "$data"/*; do
    case ${item##*/} in
        CMakeLists.txt | chat.ini) ;;
        *) cp -R "$item" "$stage/" ;;
    esac
done
cp "$data/chat.ini" "$stage/newchat.ini"
cp "$delchat" "$stage/delchat.ini"
if [ -d "$bin/help" ]; then cp -R "$bin/help" "$stage/help"; fi
