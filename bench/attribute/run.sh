#!/usr/bin/env bash
# 100,000 files on tmpfs: `vexmoor-cli attribute --updated X --read-only set` and `--hidden set`
# beside attribute_loop (readdir, fstatat, utimensat, fchmodat), and `vexmoor-cli numbered
# --amount N` beside numbered_loop (open O_CREAT|O_EXCL, close); peak memory of each.
# Usage: bench/attribute/run.sh [BUILD_DIR] [COUNT]
set -euo pipefail
build=${1:-build/release}
n=${2:-100000}
cli=$(realpath "$build/bin/vexmoor-cli")
attributeLoop=$(realpath "$build/bin/attribute_loop")
numberedLoop=$(realpath "$build/bin/numbered_loop")
work=/dev/shm/vexmoor-bench-attribute
home=$work/home
dir=$work/d
rm -rf "$work"
mkdir -p "$home" "$dir"
(cd "$dir" && seq -f 'f%06g' 0 $((n - 1)) | xargs touch)
runs=${RUNS:-5}

echo "== attribute: $n files"
hyperfine --warmup 1 --runs "$runs" \
    --prepare "chmod -R u+w $dir" \
    -n attribute_loop "$attributeLoop $dir 1600000000" \
    -n "vexmoor-cli attribute --updated --read-only set" \
    "$cli --home $home attribute --yes --quiet --updated '2020-09-13 12:26' --read-only set $dir"
hyperfine --warmup 1 --runs "$runs" \
    --prepare "rm -f $dir/.hidden" \
    -n "vexmoor-cli attribute --hidden set" \
    "$cli --home $home attribute --yes --quiet --hidden set $dir"
/usr/bin/time -f 'attribute peak RSS: %M KB' \
    "$cli" --home "$home" attribute --yes --quiet --updated '2020-09-13 12:26' --read-only set \
    "$dir" >/dev/null

echo "== numbered: $n empty files"
hyperfine --warmup 1 --runs "$runs" \
    --prepare "rm -rf $work/n && mkdir $work/n" \
    -n numbered_loop "$numberedLoop $work/n $n" \
    -n "vexmoor-cli numbered" \
    "$cli --home $home numbered --yes --quiet --name 'n??????' --amount $n $work/n"
rm -rf "$work/n" && mkdir "$work/n"
/usr/bin/time -f 'numbered peak RSS: %M KB' \
    "$cli" --home "$home" numbered --yes --quiet --name 'n??????' --amount "$n" "$work/n" >/dev/null
rm -rf "$work"
