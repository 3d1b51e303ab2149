#!/bin/sh
# Sets up, builds and starts Kelvo. Until the window exists this starts the
# headless peer kelvo-peer on this machine's network; pass its options
# (see --help) after the command.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvo-peer
exec ./build/bin/kelvo-peer "$@"
