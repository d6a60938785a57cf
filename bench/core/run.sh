#!/usr/bin/env bash
# Settings reads and trace points. Usage: bash bench/core/run.sh [BUILD_DIR]
# (default build/release). Prints hyperfine's tables; medians are the figures to quote.
set -euo pipefail
build=${1:-build/release}
bin=$build/bin/bench-core
[ -x "$bin" ] || { echo "build $bin first: cmake --build $build --target bench-core"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin" make-ini "$tmp/utf16.ini" utf16
"$bin" make-ini "$tmp/utf8.ini" utf8
ls -l "$tmp"/*.ini

echo "== 10,000 keys from a 1 MB settings file (one process each, first parse included)"
hyperfine -N --warmup 3 --runs 20 \
    "$bin ini $tmp/utf16.ini 1" \
    "$bin ini $tmp/utf16.ini 10000" \
    "$bin ini $tmp/utf8.ini 10000" \
    "$bin qsettings $tmp/utf8.ini 10000"

echo "== 10,000,000 trace points (level 0 off, level 3 writing; minus the bare loop)"
hyperfine -N --warmup 2 --runs 10 \
    "$bin loop 10000000" \
    "$bin trace 0 10000000 $tmp/t.log"
hyperfine -N --warmup 1 --runs 5 --prepare "rm -f $tmp/t3.log" \
    "$bin trace 3 100000 $tmp/t3.log"

echo "== the work loops alone (median of 11 runs, from the programs' own clocks)"
median() { # command...: the median "loop" line of 11 runs
    for _ in $(seq 11); do "$@" 2>&1 >/dev/null | grep '^loop'; done | sort -t' ' -k2 -g | sed -n 6p
}
echo "10,000 keys, CIniFile, UTF-16:    $(median "$bin" ini "$tmp/utf16.ini" 10000)"
echo "10,000 keys, CIniFile, UTF-8:     $(median "$bin" ini "$tmp/utf8.ini" 10000)"
echo "10,000 keys, QSettings, UTF-8:    $(median "$bin" qsettings "$tmp/utf8.ini" 10000)"
echo "10,000,000 bare loop iterations:  $(median "$bin" loop 10000000)"
echo "10,000,000 trace points, level 0: $(median "$bin" trace 0 10000000 "$tmp/t.log")"
rm -f "$tmp/t3.log"
echo "100,000 trace points, level 3:    $(median "$bin" trace 3 100000 "$tmp/t3.log")"
