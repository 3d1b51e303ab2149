#!/bin/sh
# Builds the Debian package of Kelvo: package.sh [BUILD_DIR [OUT_DIR]].
# BUILD_DIR (default build) is configured when needed and built (unless
# KELVO_PACKAGE_SKIP_BUILD=1 says it is built already); its install goes into
# a staging folder, which cpack packs. The .deb lands in OUT_DIR (default
# BUILD_DIR/dist); its path is all that goes to standard output, the
# build's progress goes to standard error.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-$build/dist}
if [ ! -f "$build/CPackConfig.cmake" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if [ "${KELVO_PACKAGE_SKIP_BUILD:-0}" != 1 ]; then
    cmake --build "$build" -j"${KELVO_JOBS:-2}" >&2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage="$out/package-root"
rm -rf "$stage" "$out/cpack"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >"$out/install.log"
# Packing the staged install directly spares cpack its own build check of
# every target.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out/cpack" \
    -D CPACK_INSTALL_CMAKE_PROJECTS= -D "CPACK_INSTALLED_DIRECTORIES=$stage;." >"$out/cpack.log" 2>&1 || {
    cat "$out/cpack.log" >&2
    exit 1
}
deb=$(ls "$out"/cpack/kelvo_*.deb)
mv -f "$deb" "$out/"
rm -rf "$out/cpack" "$stage"
echo "$out/$(basename "$deb")"
