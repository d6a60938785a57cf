#!/usr/bin/env bash
# vexmoor-cli presets, typical and favorites, and preview with --preset and --typical: the merge
# of the shipped presets, edits in menu order, refused texts, damaged lines kept, the typical
# operations' escaping, and the favorites' order and limit.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
expect() { # description, expected output, command...
    local what=$1 want=$2
    shift 2
    local got
    got=$("$@" 2>/dev/null)
    expect_text "$what" "$want" "$got"
}

home=$tmp/home
v() { "$cli" --home "$home" "$@"; }

# ---- presets ----
expect "the shipped presets are merged on first use" "JPEG to JPG" \
    bash -c "'$cli' --home '$home' presets list --format tsv | head -1 | cut -f6"
shipped=$(v presets list --format tsv | wc -l)
expect "a second merge adds nothing" "nothing to merge" v presets merge
check "add without --name" 2 v presets add --search x
check "add with an empty search" 2 v presets add --name n --search ""
before=$(md5sum <"$home/Vexmoor.ini")
check "a tab in the name is refused" 2 v presets add --name $'a\tb' --search x
check "a line break in the search is refused" 2 v presets add --name n --search $'x\ny'
check "an unknown method" 2 v presets add --name n --search x --method nope
[ "$(md5sum <"$home/Vexmoor.ini")" = "$before" ] || bad "a refused preset changed the file"
expect "add appends" "$((shipped + 1))	regexp	JScript	a(.*)	\\\\1	Mine" \
    bash -c "'$cli' --home '$home' presets add --name Mine --search 'a(.*)' --replace '\\1' \
        --method regexp --language jscript --format tsv | cut -f1-6"
expect "show by name, json" \
    "{\"index\": $((shipped + 1)), \"method\": \"regexp\", \"language\": \"JScript\", \"search\": \"a(.*)\", \"replace\": \"\\\\1\", \"name\": \"Mine\", \"menuText\": \"Mine\\u0009a(.*)=>\\\\1(JScript)\"}" \
    v presets show Mine --format json
check "rename by index" 0 v presets rename --index "$((shipped + 1))" 'R&D'
expect "move to the top" "1	R&D" \
    bash -c "'$cli' --home '$home' presets move 'R&D' --to 1 --format tsv | cut -f1,6"
expect "the menu text doubles the ampersand" 'R&&D\ta(.*)=>\\1(JScript)' \
    bash -c "'$cli' --home '$home' presets show --index 1 --format tsv | cut -f7"
check "an unknown preset" 2 v presets show Nope
check "an index past the end" 2 v presets remove --index 99
check "move to a place past the end" 2 v presets move --index 1 --to 99
check "remove" 0 v presets remove 'R&D'
expect "removed" "$shipped" bash -c "'$cli' --home '$home' presets list --format tsv | wc -l"

# Damaged lines are skipped but kept; an empty name (the trailing tab trimmed) is a preset.
dhome=$tmp/damaged
mkdir -p "$dhome"
printf '[Rename]\nApplyedPreset=2099/01/01 00:00:00\n[Preset]\nPreset=0\t\tkeep\t\tKeep\nPreset=broken\nPreset=1\t\tx\ty\n' \
    >"$dhome/Vexmoor.ini"
expect "damaged lines are left out; four fields are an empty name" $'keep\tKeep\nx\t' \
    bash -c "'$cli' --home '$dhome' presets list --format tsv | cut -f4,6"
check "remove a preset" 0 "$cli" --home "$dhome" presets remove Keep
grep -q '^Preset=broken' "$dhome/Vexmoor.ini" || bad "a rewrite dropped the damaged line"
check "a file in place of the settings folder" 1 "$cli" --home "$tmp/damaged/Vexmoor.ini" \
    presets add --name n --search x

# ---- preview with a preset or a typical operation ----
files=$tmp/files
mkdir -p "$files"
touch "$files/a.JPEG" "$files/a.b.txt" "$files/axb.txt"
expect "preview --preset" "a.JPEG	a.jpg" \
    bash -c "'$cli' --home '$home' preview --preset 'JPEG to JPG' '$files' --format tsv | cut -f1,2"
check "--preset with --search" 2 v preview --preset 'JPEG to JPG' --search x "$files"
check "--preset and --typical together" 2 v preview --preset 'JPEG to JPG' --typical 1.1 "$files"
check "an unknown preset" 2 v preview --preset Nope "$files"
expect "a literal source with a colon in the destination" "a.b.txt	c:d.txt" \
    bash -c "'$cli' --home '$home' preview --typical 'SrcString by DestString' --src-string a.b \
        --dest-string c:d '$files' --format tsv | cut -f1,2"
expect "number and string at start" $'a.b.txt\t01_a.b.txt\na.JPEG\t02_a.JPEG\naxb.txt\t03_axb.txt' \
    bash -c "'$cli' --home '$home' preview --typical 1.4 --digits 2 --start 1 --add-string _ \
        --position 5 '$files' --format tsv | cut -f1,2"
check "a group heading" 2 v preview --typical 2 "$files"
check "an unknown operation" 2 v preview --typical 9.1 "$files"
check "digits out of range" 2 v preview --typical 1.4 --digits 261 "$files"
check "a parameter without --typical" 2 v preview --add-string x "$files"

# ---- a missing preset file: a warning, no presets, no operations ----
mhome=$tmp/missing
mkdir -p "$mhome"
mkdir "$mhome/Preset.ini" # a folder in place of the file, which the settings folder's copy wins
err=$("$cli" --home "$mhome" presets list 2>&1 >/dev/null)
case $err in *warning*Preset.ini*) ;; *) bad "no warning for an unreadable Preset.ini: $err" ;; esac
expect "no operations" "" "$cli" --home "$mhome" typical list --format tsv

# ---- typical ----
expect "show builds the rule" \
    '{"id": "1.3", "method": "regexp", "language": "", "search": "^(.{2})(.*)$", "replace": "\\1x\\.y\\2", "force": false, "parameters": {"add-string": "x.y", "position": 2}}' \
    v typical show 'String at position' --position 2 --add-string x.y --format json
expect "list names the parameters" "1.4	Number and string at start	digits,add-string,start" \
    bash -c "'$cli' --home '$home' typical list --format tsv | grep '^1\.4' | cut -f1,4,10"
expect "formats start with the default" '\\Y\\m\\d\\H\\M\\S' \
    bash -c "'$cli' --home '$home' typical formats --format tsv | head -1"
check "show a heading" 2 v typical show 3
check "show with a value out of range" 2 v typical show 1.3 --position -1

# ---- favorites ----
fhome=$tmp/fav
mkdir -p "$tmp/d1" "$tmp/R&D"
touch "$tmp/d1/file"
check "a line break in a favorite" 2 "$cli" --home "$fhome" favorites add $'/a\nb'
[ ! -e "$fhome/Vexmoor.ini" ] || ! grep -aq F.a.v "$fhome/Vexmoor.ini" || bad "a refused favorite was written"
check "add a file's folder" 0 "$cli" --home "$fhome" favorites add "$tmp/d1/file"
expect "the ampersand shows in the menu" "&1 $tmp/R&&D" \
    bash -c "'$cli' --home '$fhome' favorites add '$tmp/R&D/' --format tsv | head -1 | cut -f3"
expect "adding again moves up" $'1\t'"$tmp/d1"$'\n2\t'"$tmp/R&D" \
    bash -c "'$cli' --home '$fhome' favorites add '$tmp/d1' --format tsv | cut -f1,2"
check "remove a folder that is no favorite" 2 "$cli" --home "$fhome" favorites remove /nowhere
paths=()
for i in $(seq 1 21); do paths+=("/f$i"); done
check "set more than 20" 2 "$cli" --home "$fhome" favorites set "${paths[@]}"
for i in $(seq 1 21); do "$cli" --home "$fhome" favorites add "/f$i" >/dev/null; done
expect "the 21st drops the oldest" $'20\n/f21\n/f2' \
    bash -c "'$cli' --home '$fhome' favorites list --format tsv | wc -l;
             '$cli' --home '$fhome' favorites list --format tsv | sed -n '1p;20p' | cut -f2"
expect "the tenth has its mnemonic on the 0" "1&0 /f12" \
    bash -c "'$cli' --home '$fhome' favorites list --format tsv | sed -n 10p | cut -f3"
odd=$tmp/$'caf\xe9'
mkdir -p "$odd"
"$cli" --home "$fhome" favorites add "$odd" >/dev/null
[ "$("$cli" --home "$fhome" favorites list --format tsv | head -1 | cut -f2)" = "$odd" ] ||
    bad "a folder whose name is not UTF-8 did not keep its bytes"
check "set empties" 0 "$cli" --home "$fhome" favorites set
expect "empty" "" "$cli" --home "$fhome" favorites list --format tsv

exit $fail
