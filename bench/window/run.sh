#!/usr/bin/env bash
# The window on one folder of N empty files (tmpfs), under Xvfb, beside a bare QTableView over
# the same rows' texts made beforehand, a bare readdir + natural sort, and vexmoor-cli preview.
# Usage: bench/window/run.sh [BUILD_DIR] [COUNTS...]   (default build/release, 1000000)
# DISPLAY_NUMBER=N runs Xvfb on :N (default: the first free one); TREE_PREFIX names the folders
# (default /dev/shm/vexmoor-bench, one per count: PREFIX-N).
set -euo pipefail
build=${1:-build/release}
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1000000)
gui=$build/bin/vexmoor
cli=$build/bin/vexmoor-cli
bench=$build/bin/bench_window
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb"; rm -rf "$work"' EXIT
if [ -n "${DISPLAY_NUMBER:-}" ]; then
    Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x800x24 -nolisten tcp 2>/dev/null &
    xvfb=$!
    echo "$DISPLAY_NUMBER" >"$work/display"
    until xdpyinfo -display ":$DISPLAY_NUMBER" >/dev/null 2>&1; do sleep 0.1; done
else
    Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
    xvfb=$!
    until [ -s "$work/display" ]; do sleep 0.1; done
fi
export DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb LANG=C.UTF-8
mkdir -p "$work/home"
for n in "${counts[@]}"; do
    dir=${TREE_PREFIX:-/dev/shm/vexmoor-bench}-$n
    if [ "$(find "$dir" -maxdepth 1 -type f 2>/dev/null | wc -l)" != "$n" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        (cd "$dir" && seq -f 'file%07.0f.jpg' 1 "$n" | xargs touch)
    fi
    echo "== $n files in $dir ($(uptime | sed 's/.*load/load/'))"
    echo "-- bare view"
    "$bench" bare "$dir" 2>/dev/null
    echo "-- window"
    "$bench" window "$dir" 2>/dev/null
    runs=5
    [ "$n" -ge 1000000 ] && runs=3
    # The window exits once every row is listed and painted.
    hyperfine --warmup 1 --runs $runs --export-json "$work/all.json" \
        "$gui --home $work/home --screenshot $work/shot.png $dir" \
        "$cli --home $work/home preview $dir --format tsv"
    python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %.3f s (user %.3f s, system %.3f s)  %s" % (r["median"], r["user"], r["system"], r["command"]))' \
        "$work/all.json"
    for cmd in "$gui --home $work/home --screenshot $work/shot.png $dir" \
        "$cli --home $work/home preview $dir --format tsv"; do
        /usr/bin/time -v $cmd 2>&1 >/dev/null | awk -v c="$cmd" \
            '/Maximum resident/ {printf "peak RSS %8d KB  %s\n", $6, c}'
    done
done
