#!/usr/bin/env bash
# vexmoor-cli with the script step: preview, rename and eval in both languages, scripts that do
# not load, rows that fail, runaway scripts and hostile names.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VEXMOOR_HOME=$tmp/home
mkdir -p "$VEXMOOR_HOME"
t=$tmp/t
mkdir -p "$t"
touch "$t/a.txt" "$t/b.txt"

got=$("$cli" preview "$t" --script-language vbscript --start 1 --format tsv \
    --replace '"\t" & "_" & "??" & "\e"')
expect_text "VBScript joins quoted metas after numbering" \
    "$(printf 'a.txt\ta_01.txt\t%s\nb.txt\tb_02.txt\t%s' "$t" "$t")" "$got"

got=$("$cli" preview "$t" --script-language jscript --start 1 --format tsv \
    --replace "'\\t'.toUpperCase() + '_' + '??' + '\\e'")
expect_text "JScript twin" "$(printf 'a.txt\tA_01.txt\t%s\nb.txt\tB_02.txt\t%s' "$t" "$t")" "$got"

# A user script with its own function, in the settings folder.
printf 'Function Tag(s)\n  Tag = "[" & s & "]"\nEnd Function\n' >"$VEXMOOR_HOME/Script.vbs"
got=$("$cli" preview "$t" --script-language vbscript --format tsv --replace 'Tag("\t") & "\e"')
expect_text "user function from Script.vbs" \
    "$(printf 'a.txt\t[a].txt\t%s\nb.txt\t[b].txt\t%s' "$t" "$t")" "$got"
rm "$VEXMOOR_HOME/Script.vbs"

# A script that does not load: rows unchanged, exit 1, FILE:LINE:COLUMN on stderr, nothing renamed.
printf 'Function F(s)\n  F = UCase(s\nEnd Function\n' >"$tmp/bad.vbs"
got=$("$cli" preview "$t" --script "$tmp/bad.vbs" --format tsv --replace 'F("\t")' 2>"$tmp/err")
rc=$?
[ $rc -eq 1 ] || bad "preview with a broken script exits $rc, want 1"
expect_text "rows unchanged when the script does not load" \
    "$(printf 'a.txt\ta.txt\t%s\nb.txt\tb.txt\t%s' "$t" "$t")" "$got"
grep -q "$tmp/bad.vbs:2:14: Expected ')'" "$tmp/err" || bad "load error without its place: $(cat "$tmp/err")"
check "rename with a broken script" 1 "$cli" rename "$t" --script "$tmp/bad.vbs" --replace 'F("\t")'
[ -e "$t/a.txt" ] && [ -e "$t/b.txt" ] || bad "rename with a broken script changed names"

# A failing row keeps its name and says why, in json too.
touch "$t/say\"hi.txt"
"$cli" preview "$t" --script-language vbscript --format json --replace 'UCase("\0")' \
    >"$tmp/out" 2>"$tmp/err"
rc=$?
[ $rc -eq 1 ] || bad "a failed row exits $rc, want 1"
grep -q '"name": "say\\"hi.txt", "newName": "say\\"hi.txt".*"scriptError": "expression:1:' \
    "$tmp/out" || bad "json without scriptError: $(cat "$tmp/out")"
grep -q '"newName": "A.TXT"' "$tmp/out" || bad "other rows were not renamed by the script"
grep -q 'say"hi.txt: expression:1:' "$tmp/err" || bad "stderr does not name the row: $(cat "$tmp/err")"
rm "$t/say\"hi.txt"

# A runaway loop ends at the time limit.
printf 'Function F(s)\n  Do\n  Loop\nEnd Function\n' >"$tmp/loop.vbs"
"$cli" preview "$t" --script "$tmp/loop.vbs" --script-time-limit 50 --replace 'F("\t")' \
    >/dev/null 2>"$tmp/err"
grep -q 'time limit of 50 ms' "$tmp/err" || bad "no time limit message: $(cat "$tmp/err")"
grep -q 'not evaluated' "$tmp/err" || bad "the row after a timeout was evaluated"

# eval
got=$("$cli" eval 'UCase("x") & 1/4')
expect_text "eval in VBScript" "X0.25" "$got"
got=$("$cli" eval --script-language jscript -- "'a'.repeat(3)")
expect_text "eval in JScript" "aaa" "$got"
check "eval of a syntax error" 1 "$cli" eval --script-language jscript -- '1/'
check "eval of a file object" 1 "$cli" eval 'CreateObject("Scripting.FileSystemObject")'
check "eval without an expression" 2 "$cli" eval
check "bad language" 2 "$cli" preview "$t" --script-language perl
check "eval help" 0 "$cli" eval --help

# The Script menu: procedures first, then the embedded functions.
"$cli" functions >"$tmp/out" || bad "functions failed"
head -1 "$tmp/out" | grep -q "^procedure	ProperCase	ProperCase()$" || bad "functions: $(head -1 "$tmp/out")"
grep -q "^embedded	Mid(string,start,\[length\])	" "$tmp/out" || bad "functions lacks Mid"

# A UTF-16 script with a byte-order mark loads.
printf '\xff\xfeF\x00u\x00n\x00c\x00t\x00i\x00o\x00n\x00 \x00G\x00(\x00)\x00\n\x00G\x00 \x00=\x00 \x00"\x00u\x00"\x00\n\x00E\x00n\x00d\x00 \x00F\x00u\x00n\x00c\x00t\x00i\x00o\x00n\x00\n\x00' \
    >"$tmp/u16.vbs"
got=$("$cli" eval --script "$tmp/u16.vbs" 'G()')
expect_text "UTF-16 script" "u" "$got"
exit $fail
