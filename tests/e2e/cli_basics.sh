#!/usr/bin/env bash
# Global options, usage errors and the behaviour users of command-line renamers expect.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
tmp=$(mktemp -d /dev/shm/vexmoor-e2e.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VEXMOOR_HOME=$tmp/home
mkdir -p "$VEXMOOR_HOME"

check "--version" 0 "$cli" --version
check "no command" 2 "$cli"
check "unknown command" 2 "$cli" frobnicate
check "unknown global option" 2 "$cli" --bogus
check "--home without folder" 2 "$cli" --home
"$cli" --version | grep -q '^vexmoor-cli [0-9]' || { echo "FAIL: version text"; fail=1; }

# An empty list is not a success: a typo in a filter must not look like one.
d=$tmp/d
mkdir -p "$d"
touch "$d/a.txt" "$d/b.txt"
for cmd in preview "rename --yes"; do
    "$cli" $cmd "$d" --filter jpgg >/dev/null 2>"$tmp/err" </dev/null
    expect_text "$cmd with no target exits 1" 1 "$?"
    grep -q 'No Target File' "$tmp/err" || bad "$cmd with no target says so: $(cat "$tmp/err")"
done
[ -f "$d/a.txt" ] && [ -f "$d/b.txt" ] || bad "no-target rename changed something"

# Every missing path of --files is named.
"$cli" preview --files "$d/gone1" "$d/a.txt" "$d/gone2" --format tsv >"$tmp/out" 2>"$tmp/err"
expect_text "missing paths exit 1" 1 "$?"
grep -q "$d/gone1" "$tmp/err" && grep -q "$d/gone2" "$tmp/err" \
    || bad "missing paths named: $(cat "$tmp/err")"
expect_text "existing paths still listed" "$(printf 'a.txt\ta.txt\t%s' "$d")" "$(cat "$tmp/out")"

# A value that looks like a help switch is still a value.
got=$("$cli" preview --files "$d/a.txt" --replace -h --format tsv | cut -f2)
expect_text "--replace -h" "-h" "$got"
got=$("$cli" preview --files "$d/a.txt" --search '*.txt' --replace '--help' --format tsv | cut -f2)
expect_text "--replace --help" "--help" "$got"
"$cli" preview "$d" --replace x --help | grep -q '^Usage: vexmoor-cli preview' || bad "preview --help after options"

# Options that do nothing without their companion are usage errors.
check "--depth without --recursive" 2 "$cli" preview "$d" --depth 2
check "--depth with --recursive" 0 "$cli" preview "$d" --depth 2 --recursive
check "--descending without --sort" 2 "$cli" preview "$d" --descending
mkdir -p "$tmp/dest"
check "--subfolders without --recursive" 2 "$cli" rename "$d" --mode copy --dest "$tmp/dest" \
    --targets both --subfolders --yes
check "--subfolders without --targets both" 2 "$cli" rename "$d" --mode copy --dest "$tmp/dest" \
    --recursive --subfolders --yes
check "--subfolders in mode rename" 2 "$cli" rename "$d" --recursive --targets both --subfolders \
    --yes
[ -z "$(ls "$tmp/dest")" ] && [ -f "$d/a.txt" ] || bad "a usage error changed something"

# Help creates no settings file.
rm -rf "$VEXMOOR_HOME"
mkdir -p "$VEXMOOR_HOME"
for cmd in preview rename undo check-log settings; do
    "$cli" $cmd --help >/dev/null || bad "$cmd --help exit $?"
done
[ -z "$(ls -A "$VEXMOOR_HOME")" ] || bad "help wrote files: $(ls -A "$VEXMOOR_HOME")"

# The table aligns by display width: wide characters take two columns, combining marks none.
e=$tmp/e
mkdir -p "$e"
touch "$e/a.txt" "$e/$(printf 'e\xcc\x81.txt')" "$e/日本語.txt"
got=$("$cli" preview --files "$e/a.txt" "$e/$(printf 'e\xcc\x81.txt')" "$e/日本語.txt" \
    --replace '\t_new\e')
want="Current Name  New Name        In Folder
a.txt         a_new.txt       $e
$(printf 'e\xcc\x81').txt         $(printf 'e\xcc\x81')_new.txt       $e
日本語.txt    日本語_new.txt  $e"
expect_text "table aligns by display width" "$want" "$got"

# With a seed, random digits and the shuffled order of a preview are those of the run.
s=$tmp/s
mkdir -p "$s"
for i in 1 2 3 4 5 6 7 8; do touch "$s/f$i.txt"; done
preview=$("$cli" preview "$s" --replace 'r******\e' --sort shuffle --seed 42 --format tsv | cut -f2)
again=$("$cli" preview "$s" --replace 'r******\e' --sort shuffle --seed 42 --format tsv | cut -f2)
other=$("$cli" preview "$s" --replace 'r******\e' --sort shuffle --seed 43 --format tsv | cut -f2)
expect_text "same seed, same preview" "$preview" "$again"
[ "$preview" != "$other" ] || bad "another seed gives other names"
echo "$preview" | grep -qv '\*' || bad "random digits: $preview"
"$cli" rename "$s" --replace 'r******\e' --sort shuffle --seed 42 --yes >"$tmp/out" </dev/null \
    || bad "seeded rename exit $?"
got=$(sed -n 's|^renamed .* -> .*/||p' "$tmp/out")
expect_text "seeded rename equals its preview" "$preview" "$got"
check "bad seed" 2 "$cli" preview "$s" --seed x

# A closed output pipe stops the output, not the run.
p=$tmp/p
mkdir -p "$p"
(cd "$p" && seq -f 'a_file_with_a_rather_long_name_%05.0f.txt' 1 5000 | xargs touch)
"$cli" rename "$p" --replace 'renamed_with_a_rather_long_name_?????.txt' --yes </dev/null |
    head -1 >/dev/null
expect_text "rename into a closed pipe exits 0" 0 "${PIPESTATUS[0]}"
expect_text "rename into a closed pipe renames every file" 5000 \
    "$(ls "$p" | grep -c '^renamed_with_a_rather_long_name_')"
check "log complete after a closed pipe" 0 "$cli" check-log
if [ -w /dev/full ]; then
    "$cli" preview "$p" >/dev/full 2>"$tmp/err"
    expect_text "preview onto a full disk exits 1" 1 "$?"
    grep -q 'cannot write' "$tmp/err" || bad "preview onto a full disk says so: $(cat "$tmp/err")"
fi

# check-log tells "no log" from "ran to its end", and never calls an unreadable log fine.
h=$tmp/home2
mkdir -p "$h"
"$cli" --home "$h" check-log >"$tmp/out"
expect_text "check-log without a log exits 0" 0 "$?"
grep -q '^No undo log' "$tmp/out" || bad "check-log without a log: $(cat "$tmp/out")"
"$cli" --home "$h" rename --files "$d/a.txt" --replace z.txt --yes >/dev/null </dev/null
"$cli" --home "$h" check-log >"$tmp/out"
expect_text "check-log after a run exits 0" 0 "$?"
grep -q 'ran to its end' "$tmp/out" || bad "check-log after a run: $(cat "$tmp/out")"
"$cli" --home "$h" undo --yes >/dev/null
mkdir "$h/Rename.log"
check "check-log with an unreadable log" 1 "$cli" --home "$h" check-log
exit $fail
