#!/usr/bin/env bash
# vexmoor-cli --companions: files sharing a row's stem are shown with their own fates, renamed
# with the row (also through an ordered chain), and undone with it; the setting
# Rename/Companions does the same.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home" "$work/d"
v() { "$cli" --home "$home" "$@" </dev/null; }
for i in 1 2 3; do
    echo "c$i" >"$work/d/IMG_$i.CR2"
    echo "x$i" >"$work/d/IMG_$i.xmp"
done
echo j1 >"$work/d/IMG_1.JPG"
echo other >"$work/d/IMG_1.txt"
state() { for f in $(ls "$work/d"); do printf '%s:%s ' "$f" "$(cat "$work/d/$f")"; done; }
before=$(state)
rule=(--filter cr2 --search 'IMG_*.CR2' --replace 'IMG_?.CR2' --start 2)

got=$(v preview "$work/d" "${rule[@]}" --companions 'xmp;jpg' --format json)
echo "$got" | python3 -c '
import json, sys
d = json.load(sys.stdin)
c = d[0]["companions"]
assert [(x["name"], x["newName"], x["fate"]) for x in c] == [
    ("IMG_1.JPG", "IMG_2.JPG", "ok"), ("IMG_1.xmp", "IMG_2.xmp", "chain")], c
assert d[2]["companions"][0]["fate"] == "ok", d[2]' || bad "companions in json: $got"

v rename "$work/d" "${rule[@]}" --companions 'xmp;jpg' --order-chains --yes --quiet \
    >"$work/out" || bad "rename with companions: $(cat "$work/out")"
expect_text "companions renamed with their rows" \
    "IMG_1.txt:other IMG_2.CR2:c1 IMG_2.JPG:j1 IMG_2.xmp:x1 IMG_3.CR2:c2 IMG_3.xmp:x2 IMG_4.CR2:c3 IMG_4.xmp:x3 " \
    "$(state)"
v undo --yes >/dev/null || bad "undo with companions"
expect_text "undo restores companions" "$before" "$(state)"

v settings set Rename Companions 'xmp'
v rename "$work/d" --filter cr2 --search 'IMG_1.CR2' --replace 'one.CR2' --yes --quiet >/dev/null
[ -e "$work/d/one.CR2" ] && [ -e "$work/d/one.xmp" ] && [ -e "$work/d/IMG_1.JPG" ] ||
    bad "the setting: $(ls "$work/d")"
exit $fail
