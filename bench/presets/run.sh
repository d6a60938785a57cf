#!/usr/bin/env bash
# Times the typical operations and presets against the plain commands they stand for:
#   preview --typical vs preview with the texts the operation generates (N files on tmpfs),
#   presets list with 1,000 stored presets and a 1,000-line Preset.ini vs settings list Preset,
#   and in the engine an AddString change vs OnReplaceChanged of the same text (bench_typical).
# Usage: bench/presets/run.sh [BUILD_DIR] [FILES]
set -euo pipefail
build=${1:-build/release}
count=${2:-100000}
cli=$build/bin/vexmoor-cli
work=$(mktemp -d /dev/shm/vexmoor-bench-presets.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/files" "$work/home"
(cd "$work/files" && seq -f 'file%06g.txt' 1 "$count" | xargs touch)

op='String and number at end of title'
show=$("$cli" --home "$work/home" typical show "$op" --add-string _ --digits 6 --start 1 --format tsv)
method=$(cut -f2 <<<"$show")
search=$(cut -f4 <<<"$show" | sed 's/\\\\/\\/g')
replace=$(cut -f5 <<<"$show" | sed 's/\\\\/\\/g')
echo "== preview --typical vs preview --method $method --search '$search' --replace '$replace'"
hyperfine -w 1 -r 5 \
    "$cli --home $work/home preview $work/files --typical '$op' --add-string _ --digits 6 --start 1 --format tsv" \
    "$cli --home $work/home preview $work/files --method $method --search '$search' --replace '$replace' --start 1 --format tsv"
for c in "--typical '$op' --add-string _ --digits 6 --start 1" \
    "--method $method --search '$search' --replace '$replace' --start 1"; do
    /usr/bin/time -f "peak %M KB: $c" bash -c "$cli --home $work/home preview $work/files $c --format tsv >/dev/null"
done

echo "== presets list vs settings list Preset (1,000 stored, 1,000-line Preset.ini)"
phome=$work/presets
mkdir -p "$phome"
{
    echo '[Preset]'
    for i in $(seq 1 1000); do printf 'Preset=1\t\tship%d\tx\tShipped %d\n' "$i" "$i"; done
} >"$phome/Preset.ini"
"$cli" --home "$phome" presets merge >/dev/null
before=$(md5sum <"$phome/Vexmoor.ini")
hyperfine -w 1 -r 10 "$cli --home $phome presets list --format tsv" \
    "$cli --home $phome settings list Preset"
[ "$(md5sum <"$phome/Vexmoor.ini")" = "$before" ] && echo "Vexmoor.ini untouched" ||
    echo "Vexmoor.ini CHANGED"

echo "== in the engine: an AddString change vs OnReplaceChanged of the same text ($count rows)"
"$build/bin/bench_typical" "$count"
