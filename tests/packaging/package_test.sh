#!/bin/sh
# The Debian package: built by scripts/package.sh from this build, its file
# list checked, its desktop entry and AppStream data validated, lintian's
# verdict taken, and, unpacked into a scratch root, its kelvo-peer run (in a
# network namespace of its own).
#   package_test.sh SOURCE_FOLDER BUILD_FOLDER WITH_WINDOW(0|1)
set -eu
source=$1
build=$2
with_window=$3
work=$(mktemp -d /tmp/kelvo-package-test-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Its standard output is the package's path and nothing else.
KELVO_PACKAGE_SKIP_BUILD=1 "$source/scripts/package.sh" "$build" "$work/out" >"$work/printed"
[ "$(wc -l <"$work/printed")" = 1 ] || fail "package.sh printed more than the path: $(head -n 5 "$work/printed")"
deb=$(cat "$work/printed")
[ -f "$deb" ] || fail "no package"
dpkg-deb --field "$deb" Package Version Section Depends Maintainer
[ "$(dpkg-deb --field "$deb" Package)" = kelvo ] || fail "package name"
depends=$(dpkg-deb --field "$deb" Depends)
echo "$depends" | grep -q 'libqt6core6' || fail "no dependency on Qt found"
if [ "$with_window" = 1 ]; then
    # The window's platform plugin: without the package that has it an
    # install without recommendations opens no window.
    for plugin in platforms/libqxcb.so; do
        holder=$(dpkg -S "*/qt6/plugins/$plugin" | cut -d: -f1 | head -n 1)
        [ -n "$holder" ] || fail "no package here has the Qt plugin $plugin"
        echo "$depends" | grep -Eq "(^|, )$holder( |,|$)" || fail "$holder (the Qt plugin $plugin) is not a dependency"
    done
fi

dpkg-deb --contents "$deb" | awk '{ print $NF }' | sed 's|^\./|/|' | sort >"$work/list"
expected="
/usr/bin/kelvo-peer
/usr/lib/kelvo/kelvo-update
/usr/share/kelvo/chat.ini
/usr/share/kelvo/russian.lng
/usr/share/kelvo/english.lng
/usr/share/kelvo/smiles.bmp
/usr/share/kelvo/help/help.html
/usr/share/kelvo/help/help_en.html
/usr/share/applications/org.kelvo.Kelvo.desktop
/usr/share/metainfo/org.kelvo.Kelvo.metainfo.xml
/usr/share/icons/hicolor/scalable/apps/org.kelvo.Kelvo.svg
/usr/share/icons/hicolor/48x48/apps/org.kelvo.Kelvo.png
/usr/share/man/man1/kelvo.1.gz
/usr/share/man/man1/kelvo-peer.1.gz
/usr/share/doc/kelvo/copyright
/usr/share/doc/kelvo/changelog.gz
"
[ "$with_window" = 1 ] && expected="$expected /usr/bin/kelvo /usr/lib/kelvo/modules/kelvo_sound.so"
for path in $expected; do
    grep -qx "$path" "$work/list" || fail "$path is not in the package"
done
# Nothing of the build or the update beside the programs.
if grep -E '/(update|kelvo_setup|CMakeLists\.txt|kelvoupload\.[a-z]+)$' "$work/list"; then
    fail "files that do not belong in the package"
fi

# No errors by Debian's own checks (its warnings are shown).
lintian --fail-on error --no-tag-display-limit "$deb" || fail "lintian found errors in the package"

root="$work/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.kelvo.Kelvo.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.kelvo.Kelvo.metainfo.xml"
gzip -t "$root/usr/share/man/man1/kelvo.1.gz" "$root/usr/share/man/man1/kelvo-peer.1.gz"
# Every picture a help page shows is there beside it.
for page in "$root"/usr/share/kelvo/help/*.html; do
    for picture in $(grep -o 'src="[^"]*"' "$page" | sed 's/^src="//; s/"$//'); do
        [ -f "$(dirname "$page")/$picture" ] || fail "$(basename "$page") shows $picture, which is not in the package"
    done
done
size=$(od -An -tu1 -j16 -N8 "$root/usr/share/icons/hicolor/48x48/apps/org.kelvo.Kelvo.png" | tr -s ' ')
[ "$size" = " 0 0 0 48 0 0 0 48" ] || fail "the 48 px icon is $size"

"$source/tests/update/in_private_net.sh" "$root/usr/bin/kelvo-peer" --help >"$work/help"
head -n 1 "$work/help" | grep -q '^kelvo-peer: ' || fail "kelvo-peer --help: $(head -n 3 "$work/help")"
"$source/tests/update/in_private_net.sh" "$root/usr/lib/kelvo/kelvo-update" || fail "kelvo-update does not run"
echo "package test passed: $(basename "$deb")"
