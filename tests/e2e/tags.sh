#!/usr/bin/env bash
# vexmoor-cli tags: the tags of photos and songs in each output format, category choice, and
# the exit codes for missing paths, FIFOs and files nothing reads.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fixtures=$(cd "$(dirname "$0")/../fixtures/tags" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
home=$tmp/home
cp "$fixtures"/* "$tmp"/
cd "$tmp" || exit 1
run() { "$cli" --home "$home" tags "$@"; }

expect_text "tsv of an ID3v2.3 song" "$(printf '%s\n' \
    $'song.mp3\t<ID3.Track>\tBack' \
    $'song.mp3\t<ID3.Artist>\tAC/DC' \
    $'song.mp3\t<ID3.Comment>\thello' \
    $'song.mp3\t<ID3.Genre>\tRock' \
    $'song.mp3\t<ID3.TrackNumber>\t03' \
    $'song.mp3\t<ID3v1.TrackNumber>\t-1' \
    $'song.mp3\t<ID3v2.COMM>\thello' \
    $'song.mp3\t<ID3v2.TCON>\tRock' \
    $'song.mp3\t<ID3v2.TIT2>\tBack' \
    $'song.mp3\t<ID3v2.TLEN>\t03:35' \
    $'song.mp3\t<ID3v2.TPE1>\tAC/DC' \
    $'song.mp3\t<ID3v2.TRCK>\t3/12')" "$(run --format tsv song.mp3)"

expect_text "v2.4 year, genre and sort order" "$(printf '%s\n' \
    $'v24.mp3\t<ID3.Artist>\tZoë' \
    $'v24.mp3\t<ID3.Year>\t2023' \
    $'v24.mp3\t<ID3.Genre>\tPop' \
    $'v24.mp3\t<ID3.TrackNumber>\t00' \
    $'v24.mp3\t<ID3v1.TrackNumber>\t-1' \
    $'v24.mp3\t<ID3v2.TCON>\tPop' \
    $'v24.mp3\t<ID3v2.TPE1>\tZoë' \
    $'v24.mp3\t<ID3v2.TSOP>\tx')" "$(run --format tsv v24.mp3)"

expect_text "EXIF values and the date format" "$(printf '%s\n' \
    $'camera.jpg\t<EXIF.OriginalTime>\t2009-08-15' \
    $'camera.jpg\t<EXIF.F-Number>\tF/2.8' \
    $'camera.jpg\t<EXIF.ExposureTime>\t1/250 s' \
    $'camera.jpg\t<EXIF.ExposureCompensation>\t-1 EV')" \
    "$(run --format tsv --tag-date-format '\Y-\m-\d' camera.jpg |
        grep -E 'OriginalTime|F-Number|ExposureTime|Compensation')"

expect_text "json with categories" \
    '[
 {"path": "caption.jpg", "categories": ["Image"], "tags": {"<IPTC.Caption>": "Caption", "<IPTC.Byline>": "CREDIT"}}
]' "$(run --format json caption.jpg)"

expect_text "--category limits the readers" "" "$(run --format tsv --category PICTURE caption.jpg 2>/dev/null)"
check "--category that reads nothing exits 1" 1 run --category picture caption.jpg
expect_text "--all lists empty tags" "14" "$(run --format tsv --all --category image caption.jpg | wc -l | tr -d ' ')"
expect_text "table" "caption.jpg
  <IPTC.Caption>  Caption
  <IPTC.Byline>   CREDIT" "$(run caption.jpg)"

mkfifo pipe.mp3
check "a FIFO named like a song does not hang and exits 1" 1 timeout 10 "$cli" --home "$home" tags pipe.mp3
check "a missing path exits 1" 1 run missing.jpg
check "a folder exits 1" 1 run "$tmp"
printf 'not an image' > plain.jpg
check "a file nothing reads exits 1" 1 run plain.jpg
check "other paths are still printed" 1 run song.mp3 missing.jpg
expect_text "other paths are still printed (output)" "12" "$(run --format tsv song.mp3 missing.jpg 2>/dev/null | wc -l | tr -d ' ')"
check "unknown category" 2 run --category Video song.mp3
check "unknown format" 2 run --format xml song.mp3
check "no path" 2 run
check "help" 0 run --help

exit $fail
