#!/usr/bin/env bash
# 100,000 renames in one folder by `vexmoor-cli rename --yes`, and their undo, each beside a
# bare C loop (rename_loop: readdir, renameat2 NOREPLACE, one write(2) of a log line per rename).
# Usage: bench/rename/run.sh [BUILD_DIR] [FOLDER_PARENT] [COUNT]
#   (default build/release, /dev/shm (tmpfs), 100000; give a disk folder to include the disk)
set -euo pipefail
set -f
build=${1:-build/release}
parent=${2:-/dev/shm}
n=${3:-100000}
cli=$(realpath "$build/bin/vexmoor-cli")
loop=$(realpath "$build/bin/rename_loop")
work=$parent/vexmoor-bench-rename
home=$work/home
dir=$work/d
rm -rf "$work"
mkdir -p "$home" "$dir"
(cd "$dir" && seq -f 'f%06g' 0 $((n - 1)) | xargs touch)
runs=${RUNS:-10}

echo "== rename: $n files in $dir"
# Each measured run renames f* to g*; its preparation turns the names back with the loop.
hyperfine --warmup 1 --runs "$runs" --export-markdown /tmp/vexmoor-bench-rename.md \
    --prepare "$loop $dir g f $work/restore.log >/dev/null 2>&1 || true" \
    -n "rename_loop" "$loop $dir f g $work/loop.log" \
    -n "vexmoor-cli rename" \
    "$cli --home $home rename --search 'f*' --replace 'g??????' --yes $dir"

echo "== undo of $n renames"
# Each measured run turns g* back to f*; its preparation renames f* to g* the same way.
hyperfine --warmup 1 --runs "$runs" --export-markdown /tmp/vexmoor-bench-undo.md \
    -n "rename_loop (back)" \
    --prepare "$loop $dir f g $work/loop.log >/dev/null 2>&1 || true" \
    "$loop $dir g f $work/loop.log" \
    -n "vexmoor-cli undo" \
    --prepare "$cli --home $home rename --search 'f*' --replace 'g??????' --yes $dir >/dev/null" \
    "$cli --home $home undo --yes"
rm -rf "$work"
