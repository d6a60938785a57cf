#!/usr/bin/env bash
# Preview of N empty files in one folder on tmpfs, wildcard "*" -> "IMG_??????", beside a bare
# enumeration (readdir + statx) of the same folder and list_loop (readdir, sort, new names, tsv
# lines, no statx); then the new-name computation alone.
# Usage: bench/preview/run.sh [BUILD_DIR] [COUNTS...]   (default build/release, 100000 1000000)
set -euo pipefail
set -f # the patterns below are arguments, not globs
build=${1:-build/release}
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100000 1000000)
cli=$build/bin/vexmoor-cli
bare=$build/bin/bare_enum
list=$build/bin/list_loop
names=$build/bin/bench_newnames
for n in "${counts[@]}"; do
    dir=/dev/shm/vexmoor-bench-$n
    if [ "$(find "$dir" -maxdepth 1 -type f 2>/dev/null | wc -l)" != "$n" ]; then
        rm -rf "$dir"
        mkdir -p "$dir"
        (cd "$dir" && seq -f 'file%07g.jpg' 1 "$n" | xargs touch)
    fi
    echo "== $n files in $dir"
    runs=10
    [ "$n" -ge 1000000 ] && runs=3
    hyperfine --warmup 1 --runs $runs --export-json "/tmp/vexmoor-bench-$n.json" \
        "$bare $dir" \
        "$list $dir" \
        "$cli preview $dir --search '*' --replace 'IMG_??????' --format tsv"
    python3 -c 'import json,sys
for r in json.load(open(sys.argv[1]))["results"]:
    print("median %.3f s (user %.3f s, system %.3f s)  %s" % (r["median"], r["user"], r["system"], r["command"]))' \
        "/tmp/vexmoor-bench-$n.json"
    for cmd in "$bare $dir" "$list $dir" "$cli preview $dir --search * --replace IMG_?????? --format tsv"; do
        /usr/bin/time -v $cmd 2>&1 >/dev/null | awk -v c="$cmd" \
            '/Maximum resident/ {printf "peak RSS %8d KB  %s\n", $6, c}'
    done
    "$names" "$n"
done
