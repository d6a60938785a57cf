#!/usr/bin/env bash
# About COUNT copies of the real document and media samples of tests/fixtures (Office files,
# PDFs but the AES-256 ones, WMA, Ogg Vorbis, HTML) on tmpfs: `vexmoor-cli tags --format tsv`
# beside readall (every file read whole, nothing else) and `exiftool -j`, with the peak memory
# of each; then the property mode (`tags --properties`, and `--definition` of the ready-made
# document definition) beside libextractor's `extract` on the same files, and on PNGs, which
# only libextractor reads (through our helper process).
# Usage: bench/documents/run.sh [BUILD_DIR] [COUNT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$(cd "$here/../../tests/fixtures" && pwd)
build=${1:-build/release}
n=${2:-1000}
cli=$(realpath "$build/bin/vexmoor-cli")
readall=$(realpath "$build/bin/readall")
runs=${RUNS:-10}
work=/dev/shm/vexmoor-bench-documents
home=$work/home
rm -rf "$work"
mkdir -p "$home" "$work/docs" "$work/png"

samples=(
    "$fixtures"/office/*.doc "$fixtures"/office/*.docx "$fixtures"/office/*.xls
    "$fixtures"/office/*.xlsx "$fixtures"/office/*.pptx "$fixtures"/office/poi-single-coloured-page.ppt
    "$fixtures"/pdf/classic.pdf "$fixtures"/pdf/objstm.pdf "$fixtures"/pdf/hybrid.pdf
    "$fixtures"/pdf/mixed-chain.pdf "$fixtures"/pdf/small-update.pdf "$fixtures"/pdf/no-dates.pdf
    "$fixtures"/pdf/rc4-40.pdf "$fixtures"/pdf/rc4-128.pdf "$fixtures"/pdf/aes128.pdf
    "$fixtures"/pdf/aes128-objstm.pdf "$fixtures"/pdf/libreoffice.pdf
    "$fixtures"/pdf/utf16-year-only.pdf
    "$fixtures"/tags/*.wma "$fixtures"/tags/*.ogg
    "$here"/../../fuzz/html/corpus/entities-multiline.html
    "$here"/../../fuzz/html/corpus/upper-crlf.html
)
python3 - "$work/docs" "$n" "${samples[@]}" <<'PY'
import os, sys
out, n, samples = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
for i in range(n):
    src = samples[i % len(samples)]
    ext = os.path.splitext(src)[1]
    with open(src, "rb") as f, open(f"{out}/f{i:05d}{ext}", "wb") as g:
        g.write(f.read())
PY
for i in $(seq -w 1 "$n"); do cp "$fixtures/tags/titled.png" "$work/png/p$i.png"; done
docs=$(printf '%s ' "$work"/docs/*)
pngs=$(printf '%s ' "$work"/png/*)
echo "== $(ls "$work/docs" | wc -l) files, $(du -sh "$work/docs" | cut -f1), load: $(uptime)"

hyperfine --warmup 1 --runs "$runs" -N --export-json "$work/tags.json" \
    -n readall "$readall $docs" \
    -n "tags --format tsv" "$cli --home $home tags --format tsv $docs"
hyperfine --warmup 1 --runs 3 -N --export-json "$work/exiftool.json" \
    -n "exiftool -j" "exiftool -j -q $work/docs"

echo "== peak memory"
/usr/bin/time -f 'tags --format tsv: %M KB' "$cli" --home "$home" tags --format tsv \
    "$work"/docs/* >/dev/null
/usr/bin/time -f 'readall: %M KB' "$readall" "$work"/docs/* >/dev/null
/usr/bin/time -f 'exiftool -j: %M KB' exiftool -j -q "$work/docs" >/dev/null

echo "== property mode: title, author, creation date"
hyperfine --warmup 1 --runs "$runs" -N --export-json "$work/properties.json" \
    -n "extract (documents)" "extract $docs" \
    -n "tags --properties 4,13,58 (documents)" "$cli --home $home tags --properties 4,13,58 --format tsv $docs" \
    -n "extract (PNG)" "extract $pngs" \
    -n "tags --properties 4,13,58 (PNG)" "$cli --home $home tags --properties 4,13,58 --format tsv $pngs"
office=$(printf '%s ' "$work"/docs/*.doc* "$work"/docs/*.xls* "$work"/docs/*.ppt* "$work"/docs/*.pdf)
hyperfine --warmup 1 --runs "$runs" -N --export-json "$work/definition.json" \
    -n "extract (Office and PDF)" "extract $office" \
    -n "tags --definition 2 (Office and PDF)" "$cli --home $home tags --definition 2 --format tsv $office"
/usr/bin/time -f 'tags --properties (PNG): %M KB' "$cli" --home "$home" tags --properties \
    4,13,58 --format tsv "$work"/png/* >/dev/null
/usr/bin/time -f 'extract (PNG): %M KB' extract "$work"/png/* >/dev/null

echo "== medians (wall; user + system), load: $(uptime)"
python3 - "$work"/tags.json "$work"/exiftool.json "$work"/properties.json \
    "$work"/definition.json <<'PY'
import json, statistics, sys
rows = []
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        cpu = [u + s for u, s in zip(r["user"], r["system"])] if "user" in r and isinstance(r["user"], list) else [r["user"] + r["system"]]
        rows.append((r["command"], statistics.median(r["times"]), statistics.median(cpu)))
for name, wall, cpu in rows:
    print(f"{name:45s} {wall:8.3f} s {cpu:8.3f} s")
PY
rm -rf "$work"
