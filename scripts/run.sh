#!/bin/sh
# Sets up, builds and starts Kelvo, the chat window, on this machine's
# network. It keeps chat.ini, the language files and smiles.bmp beside it
# in build/bin.
# Set-up and build report on standard error, so standard output carries
# only what the program prints.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh >&2
# The same build folder as scripts/test.sh and the presets: Ninja, and
# compiled objects shared through ccache (an existing folder keeps its
# generator).
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvo kelvo-peer >&2
exec ./build/bin/kelvo "$@"
