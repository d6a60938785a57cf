#!/usr/bin/env bash
# COUNT files per set on tmpfs: `vexmoor-cli preview --page TagRename` beside read64k (open each
# file, read its first 64 KB) and exiftool -fast on the same tag (on a fifth of the files, as it
# is slow), for 43 KB camera JPEGs ("<EXIF.OriginalTime>"), MP3s with ID3v2.3 and ID3v1, and
# MP3s with ID3v2.4 and a 36 KB picture ("<ID3.Artist> - <ID3.Track>"); then the rename of the
# JPEGs beside read64k, and the peak memory of the tag preview beside the plain Rename preview.
# Usage: bench/tags/run.sh [BUILD_DIR] [COUNT]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/release}
n=${2:-10000}
cli=$(realpath "$build/bin/vexmoor-cli")
read64k=$(realpath "$build/bin/read64k")
runs=${RUNS:-10}
work=/dev/shm/vexmoor-bench-tags
home=$work/home
rm -rf "$work"
mkdir -p "$home"

# A real camera JPEG made 43 KB long (bytes after the end of the image change no tag).
python3 - "$here/../../tests/fixtures/samples/exif-samples-Canon_40D.jpg" "$work/camera.jpg" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(data + bytes(43 * 1024 - len(data)))
PY
python3 "$here/make_mp3.py" v23 "$work/v23.mp3"
python3 "$here/make_mp3.py" v24 "$work/v24.mp3"
python3 - "$work" "$n" <<'PY'
import os, shutil, sys
work, n = sys.argv[1], int(sys.argv[2])
for name, ext in (("camera", "jpg"), ("v23", "mp3"), ("v24", "mp3")):
    data = open(f"{work}/{name}.{ext}", "rb").read()
    for sub, count in ((name, n), (name + "-few", n // 5)):
        os.makedirs(f"{work}/{sub}")
        for i in range(count):
            with open(f"{work}/{sub}/f{i:06d}.{ext}", "wb") as f:
                f.write(data)
PY

preview() { # folder, tag format
    echo "$cli --home $home preview --page TagRename --tag-format '$2' --format tsv $1"
}
for set in camera v23 v24; do
    if [ "$set" = camera ]; then format='<EXIF.OriginalTime>'; tag=-DateTimeOriginal; else
        format='<ID3.Artist> - <ID3.Track>'; tag='-Artist -Track'; fi
    echo "== $set: $n files, $format"
    hyperfine --warmup 1 --runs "$runs" -N \
        -n read64k "$read64k $work/$set" \
        -n "preview --page TagRename" "$(preview "$work/$set" "$format")"
    hyperfine --warmup 1 --runs 3 \
        -n "exiftool -fast ($((n / 5)) files)" \
        "exiftool -fast -q -s3 $tag $work/$set-few >/dev/null"
done

echo "== rename of $n JPEGs by date taken, and back"
hyperfine --runs "$runs" \
    --prepare "python3 -c 'import os, sys; d = sys.argv[1]; [os.rename(f\"{d}/{f}\", f\"{d}/f{i:06d}.jpg\") for i, f in enumerate(sorted(os.listdir(d)))]' $work/camera" \
    -n "rename --page TagRename" \
    "$cli --home $home rename --yes --quiet --page TagRename --tag-format '<EXIF.OriginalTime>_?????' --start 0 $work/camera"

echo "== peak memory, $n JPEGs"
/usr/bin/time -f 'preview --page TagRename: %M KB' \
    "$cli" --home "$home" preview --page TagRename --tag-format '<EXIF.OriginalTime>' \
    --format tsv "$work/camera" >/dev/null
/usr/bin/time -f 'preview (Rename): %M KB' \
    "$cli" --home "$home" preview --search '*' --replace 'IMG_??????' --format tsv \
    "$work/camera" >/dev/null
rm -rf "$work"
