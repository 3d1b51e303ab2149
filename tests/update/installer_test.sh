#!/bin/sh
# The installer the build makes (dist/kelvo_setup), run as the update script
# runs it, on a program folder that already holds the user's chat.ini and an
# older copy: the programs, data files and help pages arrive, `update` and its
# two instruction files wait for the merge, chat.ini is left alone. A cut-off
# installer fails and changes nothing.
#   installer_test.sh KELVO_SETUP SOURCE_FOLDER EXPECTED_PROGRAMS...
set -eu
setup=$1
source=$2
shift 2
work=$(mktemp -d /tmp/kelvo-installer-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

folder="$work/Program Folder"
mkdir -p "$folder"
printf '[Main]\r\nMyName=me\r\n' >"$folder/chat.ini"
echo "old" >"$folder/russian.lng"
echo "kept" >"$folder/mine.txt"
cp "$setup" "$folder/kelvo_setup"

(cd / && sh "$folder/kelvo_setup") >"$work/out" 2>&1 || fail "installer failed: $(cat "$work/out")"

[ "$(cat "$folder/chat.ini")" = "$(printf '[Main]\r\nMyName=me\r\n')" ] || fail "chat.ini changed"
[ "$(cat "$folder/mine.txt")" = kept ] || fail "a file of the user's changed"
cmp -s "$source/data/chat.ini" "$folder/newchat.ini" || fail "newchat.ini is not the default chat.ini"
[ -f "$folder/delchat.ini" ] || fail "delchat.ini missing"
for f in data/russian.lng data/english.lng data/smiles.bmp help/help.html help/help_en.html; do
    cmp -s "$source/$f" "$folder/${f#data/}" || fail "$f differs"
done
for program in update "$@"; do
    [ -n "$program" ] || continue
    [ -x "$folder/$program" ] || fail "$program missing or not executable"
done
leftover=$(find "$folder" -name '.kelvo_setup.*')
[ -z "$leftover" ] || fail "scratch folder left: $leftover"

# Cut short: tar fails, and nothing in the folder changes.
before=$(cd "$folder" && find . -type f -exec md5sum {} + | sort)
head -c -300 "$setup" >"$folder/kelvo_setup"
after_copy=$(cd "$folder" && find . -type f -exec md5sum {} + | sort)
if sh "$folder/kelvo_setup" >"$work/out" 2>&1; then fail "a cut-off installer succeeded"; fi
after=$(cd "$folder" && find . -type f -exec md5sum {} + | sort)
[ "$after" = "$after_copy" ] || fail "a cut-off installer changed the folder"
[ "$before" != "$after_copy" ] || fail "test set-up: the copy did not change"
echo "installer test passed"
