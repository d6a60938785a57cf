#!/usr/bin/env bash
# vexmoor-cli tags on WMA, Ogg and HTML files, and the property columns: listing, chosen
# columns, definitions, and the exit codes and stderr lines of files not read and usage errors.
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
export TZ=UTC LANGUAGE=C
run() { "$cli" --home "$home" tags "$@"; }

# Values as exiftool and vorbiscomment give them.
expect_text "WMA with a text track number" "$(printf '%s\n' \
    $'tracktext.wma\t<ID3.Artist>\tShoji Meguro' \
    $'tracktext.wma\t<ID3.TrackNumber>\t01' \
    $'tracktext.wma\t<ID3v2.TRCK>\t1')" \
    "$(run --format tsv tracktext.wma | grep -E $'\t<(ID3.Artist|ID3.TrackNumber|ID3v2.TRCK)>\t')"
expect_text "Ogg: first title, lower-case names, track 3/11" "$(printf '%s\n' \
    $'song.ogg\t<ID3.Track>\tSeñor Flamingos' \
    $'song.ogg\t<ID3.Artist>\tKaizers' \
    $'song.ogg\t<ID3.TrackNumber>\t03')" \
    "$(run --format tsv --category music song.ogg | grep -E $'\t<ID3.(Track|Artist|TrackNumber)>\t')"
printf '<!DOCTYPE html>\n<html><head>\n<Title lang="en">\nUsing Box&lt;T&gt; &amp; more\n</title >\n' > page.html
expect_text "HTML title in the WebPage category" $'page.html\t<HTML.Title>\tUsing Box<T> & more' \
    "$(run --format tsv --category webpage page.html)"
printf "<p>no title</p>\n" > none.html
check "a page without a title is read" 0 run --category WebPage none.html

expect_text "column list" "$(printf '%s\n' $'4\ttitle\tMusic' $'1000\tName\tFile' $'1001\tSize\tFile')" \
    "$(run --list-properties --format tsv | grep -E $'^(4|1000|1001)\t')"
check "--list-properties takes no path" 2 run --list-properties song.ogg
expect_text "chosen columns: libextractor and file columns" "$(printf '%s\n' \
    $'titled.png\t<title>\tHarbour at dusk' \
    $'titled.png\t<author name>\tInes' \
    $'titled.png\t<Name>\ttitled.png' \
    $'song.ogg\t<title>\tSeñor Flamingos' \
    $'song.ogg\t<Name>\tsong.ogg')" "$(run --format tsv --properties 4,13,1000 titled.png song.ogg)"
expect_text "a file without extension is read with every column" $'README\t<Size>\t3' \
    "$(printf 'abc' > README && run --format tsv --properties 1001 README)"
check "unknown column number" 2 run --properties 4,99999 song.ogg
expect_text "unknown column number says which" \
    "vexmoor-cli tags: unknown column number '99999' (see --list-properties)" \
    "$(run --properties 4,99999 song.ogg 2>&1 >/dev/null | head -1)"
check "a column that is not a number" 2 run --properties 4,x song.ogg
check "--category and --properties together" 2 run --category music --properties 4 song.ogg

# Shipped definitions are merged into the settings on first use.
expect_text "definition by name" "$(printf '%s\n' \
    $'song.ogg\t<artist>\tKaizers' $'song.ogg\t<album>\tLive at Vega' \
    $'song.ogg\t<track number>\t3' $'song.ogg\t<title>\tSeñor Flamingos')" \
    "$(run --format tsv --definition 'Music: artist, album, track, title' song.ogg)"
expect_text "definition by number, filter *" $'titled.png\t<Name>\ttitled.png' \
    "$(run --format tsv --definition 3 titled.png | grep '<Name>')"
check "a file outside the definition's filter exits 1" 1 run --definition 0 song.ogg titled.png
expect_text "and names it on stderr" "vexmoor-cli tags: titled.png: not taken by the definition's filter" \
    "$(run --definition 0 song.ogg titled.png 2>&1 >/dev/null)"
check "unknown definition" 2 run --definition 'No such' song.ogg
check "missing file with a definition" 1 run --definition 3 missing.png

# The TagRename page in property mode.
mkdir music
cp song.ogg tracktext.wma titled.png music/
page() { "$cli" --home "$home" "$@"; }
expect_text "preview with a definition" "Kaizers - Señor Flamingos.ogg" \
    "$(page preview --page TagRename --definition 0 --tag-format '<artist> - <title>' music |
        grep -o 'Kaizers - Señor Flamingos.ogg')"
check "preview with an unknown definition" 2 page preview --page TagRename --definition zzz \
    --tag-format '<title>' music
check "--definition with --category" 2 page preview --page TagRename --definition 0 \
    --category music --tag-format '<title>' music
check "rename with a definition" 0 page rename --page TagRename --definition 0 \
    --tag-format '<artist> - <title>' --yes --quiet music
[ -f "music/Kaizers - Señor Flamingos.ogg" ] || bad "rename with a definition: new name missing"
[ -f music/titled.png ] || bad "rename with a definition: a file outside its filter was touched"
expect_text "preview of the WebPage category" "Using Box[T] & more.html" \
    "$(mkdir web && cp page.html web/ &&
        page preview --page TagRename --category webpage --tag-format '<HTML.Title>' web |
        grep -o 'Using Box.T. & more.html')"

exit $fail
