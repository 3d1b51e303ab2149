#!/bin/sh
# Builds the Debian package of Kelvo: package.sh [BUILD_DIR [OUT_DIR]].
# BUILD_DIR (default build) is configured and built when needed; the .deb
# lands in OUT_DIR (default BUILD_DIR/dist) and its path is printed last.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/dist}
if [ ! -f "$build/CPackConfig.cmake" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${KELVO_JOBS:-2}"
mkdir -p "$out"
out=$(cd "$out" && pwd)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}
deb=$(ls "$out"/cpack/kelvo_*.deb)
mv -f "$deb" "$out/"
rm -rf "$out/cpack"
echo "$out/$(basename "$deb")"
