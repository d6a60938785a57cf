#!/usr/bin/env bash
# vexmoor-cli preview/rename --page TagRename: names from ID3 and EXIF tags, the default
# category and filter, option errors, and undo through TagRename.log.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fixtures=$(cd "$(dirname "$0")/../fixtures/tags" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
home=$tmp/home
d=$tmp/d
mkdir "$d"
cp "$fixtures/song.mp3" "$d/01.mp3"
cp "$fixtures/v24.mp3" "$d/02.mp3"
cp "$fixtures/camera.jpg" "$d/IMG_1.jpg"
printf 'x' > "$d/notes.txt"
printf 'no tags' > "$d/03.mp3"
v() { "$cli" --home "$home" "$@" </dev/null; }

expect_text "music names: slash converted, an unreadable file loses the tags" "$(printf '%s\n' \
    $'01.mp3\tAC%DC - Back.mp3' \
    $'02.mp3\tZoë - .mp3' \
    $'03.mp3\t - .mp3')" \
    "$(v preview --page tagrename --tag-format '<ID3.Artist> - <ID3.Track>' --format tsv \
        --sort name "$d" | cut -f1,2)"
expect_text "date taken with a date format" $'IMG_1.jpg\t2009-08-15.jpg' \
    "$(v preview --page TagRename --tag-format '<EXIF.OriginalTime>' --tag-date-format '\Y-\m-\d' \
        --format tsv "$d" | cut -f1,2)"
expect_text "conversion table from the command line" $'01.mp3\tAC_DC.mp3' \
    "$(v preview --page TagRename --tag-format '<ID3.Artist>' --conversion '$/_/;/#/@/''/[/]/!/' \
        --format tsv --filter '01.mp3' "$d" | cut -f1,2)"
expect_text "case change and numbering" $'01.mp3\t1 AC%DC.mp3' \
    "$(v preview --page TagRename --tag-format '? \U<ID3.Artist>' --start 1 --format tsv \
        --filter 01.mp3 "$d" | cut -f1,2)"
expect_text "every tag empty keeps the name" $'03.mp3\t03.mp3' \
    "$(v preview --page TagRename --tag-format '<ID3.Artist>' --format tsv --filter 03.mp3 "$d" |
        cut -f1,2)"
check "group by a tag" 0 v preview --page TagRename --tag-format '<ID3.Artist>' --group '<ID3.Genre>' "$d"

expect_text "json rows carry their tags" \
    '"newName": "2009-08-15.jpg", "folder": "'"$d"'", "isFolder": false, "size": 292, "changed": true, "fate": "ok", "conflictsWith": [], "tags": {"<EXIF.Maker>": "Maker", "<EXIF.Model>": "Model"}}' \
    "$(v preview --page TagRename --tag-format '<EXIF.OriginalTime>' --tag-date-format '\Y-\m-\d' \
        --format json "$d" | grep -o '"newName".*' | sed 's/, "<EXIF.UserComment>.*}}/}}/')"
check "no category and no tag in the format" 2 v preview --page TagRename --tag-format 'x' "$d"
check "Rename rule options are refused" 2 v preview --page TagRename --tag-format '<ID3.Artist>' --replace x "$d"
check "tag options need the page" 2 v preview --tag-format '<ID3.Artist>' "$d"
check "unknown page" 2 v preview --page Nope "$d"
check "a table that lets / through" 2 v preview --page TagRename --tag-format '<ID3.Artist>' --conversion '$/\/;/#/@/x/[/]/!/' "$d"
check "an unknown group tag" 2 v preview --page TagRename --tag-format '<ID3.Artist>' --group '<ID3.Nope>' "$d"

# Special files shown on request, and links, are read only when they lead to a regular file.
s=$tmp/special
mkdir "$s"
mkfifo "$s/pipe.mp3"
ln -s pipe.mp3 "$s/to-pipe.mp3"
ln -s "$fixtures/song.mp3" "$s/to-song.mp3"
expect_text "a FIFO or a link to one named like a song does not hang" "$(printf '%s\n' \
    $'pipe.mp3\tpipe.mp3' $'to-pipe.mp3\tto-pipe.mp3' $'to-song.mp3\tAC%DC.mp3')" \
    "$(timeout 10 "$cli" --home "$home" preview --page TagRename --tag-format '<ID3.Artist>' \
        --show-system --format tsv --sort name "$s" </dev/null | cut -f1,2)"

check "rename" 0 v rename --page TagRename --tag-format '<ID3.Artist> - <ID3.Track>' --yes --quiet "$d"
[ -e "$d/AC%DC - Back.mp3" ] && [ -e "$d/Zoë - .mp3" ] && [ -e "$d/ - .mp3" ] || bad "renamed files missing: $(ls "$d")"
[ -e "$home/TagRename.log" ] || bad "no TagRename.log"
expect_text "undo of the default page names the tag page's log" "$(printf '%s\n' \
    'Nothing to undo.' 'The TagRename page has a run to undo: vexmoor-cli undo --page TagRename')" \
    "$(v undo --yes)"
check "undo --page TagRename" 0 v undo --page TagRename --yes
[ -e "$d/01.mp3" ] && [ -e "$d/02.mp3" ] && [ -e "$d/03.mp3" ] || bad "undo did not restore: $(ls "$d")"

exit $fail
