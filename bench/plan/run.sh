#!/usr/bin/env bash
# Plans before acting, timed with hyperfine (median of repeated runs):
#  1. bench_fates: the fates of N rows after a replace change beside the new names alone;
#  2. `rename --order-chains` of an N-row shift by one (f000000 -> f000001 ...) beside the same
#     number of renames to free names (f -> g);
#  3. `rename --plan` of a plan saved by `preview --save-plan` beside `rename` of the same rule.
# Usage: bench/plan/run.sh [BUILD_DIR] [COUNT]   (default build/release, 100000; tmpfs)
set -euo pipefail
set -f
build=${1:-build/release}
n=${2:-100000}
runs=${RUNS:-5}
cli=$(realpath "$build/bin/vexmoor-cli")
loop=$(realpath "$build/bin/rename_loop")
work=/dev/shm/vexmoor-bench-plan
home=$work/home
dir=$work/d
rm -rf "$work"
mkdir -p "$home" "$dir"
(cd "$dir" && seq -f 'f%06g' 0 $((n - 1)) | xargs touch)

echo "== fates of $n rows after a replace change"
"$build/bin/bench_fates" "$dir" "$n"

echo "== ordered shift by one beside renames to free names ($n files)"
# The shift leaves f000000 free and f$n taken; its preparation shifts the names back.
hyperfine --warmup 1 --runs "$runs" --export-markdown /tmp/vexmoor-bench-order.md \
    -n "rename f -> g (free names)" \
    --prepare "$loop $dir g f $work/restore.log >/dev/null 2>&1 || true" \
    "$cli --home $home rename --search 'f*' --replace 'g??????' --yes --quiet $dir" \
    -n "rename --order-chains (shift by one)" \
    --prepare "$loop $dir g f $work/restore.log >/dev/null 2>&1 || true; $cli --home $home undo --yes >/dev/null 2>&1 || true" \
    "$cli --home $home rename --search 'f*' --replace 'f??????' --start 1 --order-chains --yes --quiet $dir"
"$cli" --home "$home" undo --yes >/dev/null 2>&1 || true

echo "== saved plan beside the rule ($n files)"
"$cli" --home "$home" preview --search 'f*' --replace 'g??????' --save-plan "$work/plan" "$dir" \
    >/dev/null
hyperfine --warmup 1 --runs "$runs" --export-markdown /tmp/vexmoor-bench-plan.md \
    --prepare "$loop $dir g f $work/restore.log >/dev/null 2>&1 || true" \
    -n "rename (rule)" "$cli --home $home rename --search 'f*' --replace 'g??????' --yes --quiet $dir" \
    -n "rename --plan" "$cli --home $home rename --plan $work/plan --yes --quiet"
rm -rf "$work"
