#!/bin/sh
# Installs every Debian package Kelvo needs to build, run and test.
# Idempotent: packages already present are left alone; the package lists
# are refreshed at most once per run, and only when something is missing.
set -eu

PACKAGES="
build-essential cmake ninja-build ccache g++ clang libclang-rt-14-dev pkg-config file
qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-multimedia-dev qt6-l10n-tools
libgl-dev libxkbcommon-dev xkb-data libxcb1-dev
libsqlite3-dev libssl-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
iproute2 procps curl openssl python3 python3-pyftpdlib
dpkg-dev desktop-file-utils appstream lintian
xvfb xauth openbox xdotool x11-utils imagemagick dbus dbus-x11 fonts-noto-color-emoji
qt6-wayland sway wtype
pulseaudio pulseaudio-utils
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "setup: all packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

echo "setup: installing$missing"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
