#!/bin/sh
# Sets up, builds and runs every test: the normal build, then a clang build
# under AddressSanitizer and UndefinedBehaviorSanitizer that also runs each
# fuzz target for a few seconds. Any failing test or fuzz finding fails the
# run; a finding's input is kept in build-asan/fuzz-findings and the command
# that replays it is printed. The last line sums up: tests passed, tests
# skipped and why (the network-namespace tests need root), fuzz targets.
# CI runs it without options, so everything.
#
#   scripts/test.sh           everything, as above
#   scripts/test.sh --quick   the normal build and its tests only (no
#                             sanitizer build, no fuzzing): for the loop of
#                             editing and testing
#
#   KELVO_FUZZ_SECONDS   seconds per fuzz target (default 5)
#   fuzz/NAME.options    extra libFuzzer options for fuzz_NAME, one a line
#
# The two builds are the configure presets "default" (build/) and "asan"
# (build-asan/) of CMakePresets.json, for running either by hand; keep the
# options here and there the same.
set -eu
cd "$(dirname "$0")/.."

usage() {
    echo "usage: $0 [--quick]" >&2
    exit 2
}
QUICK=0
for arg in "$@"; do
    case $arg in
        --quick) QUICK=1 ;;
        -h | --help) usage ;;
        *) echo "$0: unknown option $arg" >&2; usage ;;
    esac
done
JOBS=$(nproc)
FUZZ_SECONDS=${KELVO_FUZZ_SECONDS:-5}
FINDINGS=build-asan/fuzz-findings

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
trap 'exit 130' INT TERM

fail() {
    echo "== FAILED: $*"
    exit 1
}

./scripts/setup.sh

# Compiled objects are shared through ccache between this folder's builds
# and other clones of the project on the same machine (the build folder is
# left out of the key, so debug information may name another clone's folder).
export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=1
# New build folders use Ninja (an existing folder keeps its generator).
export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"

echo "== build (release with debug info)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$JOBS"
echo "== tests"
ctest --test-dir build --output-on-failure -j"$JOBS" --timeout 600 --output-junit "$WORK/build.xml" ||
    fail "tests of the normal build (see above)"

if [ "$QUICK" = 1 ]; then
    python3 scripts/summarise_tests.py build="$WORK/build.xml"
    echo "== quick run: the sanitizer build and the fuzz targets were not run (scripts/test.sh without --quick runs them)"
    exit 0
fi

echo "== build (clang, ASan + UBSan, fuzz targets)"
CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DKELVO_SANITIZE=ON -DKELVO_FUZZ=ON -DKELVO_BENCH=OFF >/dev/null
cmake --build build-asan -j"$JOBS"
echo "== tests under sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j"$JOBS" --timeout 900 --output-junit "$WORK/build-asan.xml" ||
    fail "tests under sanitizers (see above)"

echo "== fuzz targets, ${FUZZ_SECONDS} s each"
mkdir -p "$FINDINGS"
fuzzed=0
findings=""
for f in build-asan/bin/fuzz_*; do
    [ -x "$f" ] || continue
    name=$(basename "$f" | sed 's/^fuzz_//')
    corpus="$WORK/corpus-$name"
    mkdir "$corpus"
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name"/. "$corpus"/
    options=""
    [ -f "fuzz/$name.options" ] && options=$(grep -v '^#' "fuzz/$name.options" | tr '\n' ' ')
    log="$WORK/fuzz-$name.log"
    touch "$WORK/before-$name"
    echo "-- fuzz_$name $options"
    # shellcheck disable=SC2086  # options are separate words
    if QT_QPA_PLATFORM=offscreen "$f" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 \
        -artifact_prefix="$FINDINGS/$name-" $options "$corpus" >"$log" 2>&1; then
        tail -n 3 "$log"
    else
        status=$?
        # The sanitizer's or libFuzzer's report up to its summary, else the
        # end of the output.
        awk '/ERROR: |runtime error:|deadly signal/ { shown = 1 } shown { print } shown && /^SUMMARY:/ { exit }' \
            "$log" | head -n 80 >"$log.report"
        if [ -s "$log.report" ]; then cat "$log.report"; else tail -n 60 "$log"; fi
        echo "-- fuzz_$name ended with status $status; input that shows it:"
        found=$(find "$FINDINGS" -name "$name-*" -newer "$WORK/before-$name" -type f)
        [ -n "$found" ] || echo "   (libFuzzer wrote no input; see its output above)"
        for input in $found; do
            echo "   $input"
            echo "   replay: ASAN_OPTIONS=$ASAN_OPTIONS LSAN_OPTIONS=$LSAN_OPTIONS" \
                "UBSAN_OPTIONS=$UBSAN_OPTIONS QT_QPA_PLATFORM=offscreen $f $input"
        done
        findings="$findings fuzz_$name"
    fi
    fuzzed=$((fuzzed + 1))
done
[ -z "$findings" ] || fail "fuzz findings in$findings (inputs in $FINDINGS, see above)"

python3 scripts/summarise_tests.py --fuzz-targets "$fuzzed" \
    build="$WORK/build.xml" build-asan="$WORK/build-asan.xml"
