#!/usr/bin/env bash
# Preview of N empty files on tmpfs with the script step in each language, beside the same
# new names without a script; then microseconds per evaluation (bench_script).
# Usage: bench/script/run.sh [BUILD_DIR] [COUNT] [RUNS]   (default build/release 100000 5)
set -euo pipefail
build=${1:-build/release}
n=${2:-100000}
runs=${3:-5}
cli=$build/bin/vexmoor-cli
dir=/dev/shm/vexmoor-bench-script-$n
if [ "$(find "$dir" -maxdepth 1 -type f 2>/dev/null | wc -l)" != "$n" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && seq -f 'file%07g.jpg' 1 "$n" | xargs touch)
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export VEXMOOR_HOME=$home
plain="$cli preview $dir --replace '\\t_??????\\e' --format tsv"
vb="$cli preview $dir --script-language vbscript --replace 'UCase(\"\\t\") & \"_\" & \"??????\" & \"\\e\"' --format tsv"
js="$cli preview $dir --script-language jscript --replace \"'\\t'.toUpperCase() + '_' + '??????' + '\\e'\" --format tsv"
echo "== $n files in $dir, $runs runs each"
hyperfine --warmup 1 --runs "$runs" --export-json "/tmp/vexmoor-bench-script-$n.json" \
    "$plain" "$vb" "$js"
python3 -c 'import json,sys
rs = json.load(open(sys.argv[1]))["results"]
base = rs[0]["median"]
for r, name in zip(rs, ["plain", "VBScript", "JScript"]):
    print("%-8s median %.3f s (user %.3f s, system %.3f s)  %.2fx" % (name, r["median"], r["user"], r["system"], r["median"] / base))' \
    "/tmp/vexmoor-bench-script-$n.json"
for name in plain vb js; do
    /usr/bin/time -f "%M" bash -c "${!name} >/dev/null" 2>&1 | tail -1 |
        awk -v c="$name" '{printf "peak RSS %8d KB  %s\n", $1, c}'
done
"$build/bin/bench_script" 2000
