#!/bin/sh
# Sets up, builds and runs every test: the normal build, then a clang build
# under AddressSanitizer and UndefinedBehaviorSanitizer that also runs each
# fuzz target for a few seconds.
set -eu
cd "$(dirname "$0")/.."
JOBS=$(nproc)
FUZZ_SECONDS=${KELVO_FUZZ_SECONDS:-5}

./scripts/setup.sh

echo "== build (release with debug info)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$JOBS"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$JOBS" --timeout 600

echo "== build (clang, ASan + UBSan, fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DKELVO_SANITIZE=ON -DKELVO_FUZZ=ON -DKELVO_BENCH=OFF >/dev/null
cmake --build build-asan -j"$JOBS"
echo "== tests under sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j"$JOBS" --timeout 900

echo "== fuzz targets, ${FUZZ_SECONDS} s each"
for f in build-asan/bin/fuzz_*; do
    [ -x "$f" ] || continue
    corpus=$(mktemp -d)
    seeds="fuzz/corpus/$(basename "$f" | sed 's/^fuzz_//')"
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
    echo "-- $(basename "$f")"
    QT_QPA_PLATFORM=offscreen "$f" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "$corpus" 2>&1 | tail -n 3
    rm -rf "$corpus"
done
echo "== all tests passed"
