#!/usr/bin/env bash
# Installs what is missing, builds Vexmoor twice (warnings as errors; then with
# AddressSanitizer and UBSan) and runs every test in both builds, then checks formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
# Relative paths in ccache's keys let a second checkout reuse the first one's objects.
export CCACHE_BASEDIR="$PWD"
# Debug information would otherwise tie every cached object to the folder it was built in.
export CCACHE_NOHASHDIR=1
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt's own leaks at exit are not ours.
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0

for preset in ci asan; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build "build/$preset" -j "$jobs"
    echo "== test $preset"
    ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure
done

echo "== format"
bash scripts/format.sh --check
