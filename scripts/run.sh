#!/bin/sh
# Sets up, builds and starts Kelvo. Until the window exists this starts the
# headless peer kelvo-peer on this machine's network; pass its options
# (see --help) after the command.
# Set-up and build report on standard error, so standard output carries
# only what the program prints (kelvo-peer's event lines, for scripts).
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvo-peer >&2
exec ./build/bin/kelvo-peer "$@"
