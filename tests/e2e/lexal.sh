#!/usr/bin/env bash
# vexmoor-cli lexal: registering the script class, using it from both languages, and the
# errors a script sees when it is not registered or given hostile formats.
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
touch "$t/a.txt"

check "status before registering" 1 "$cli" lexal status
"$cli" eval --script-language vbscript 'CreateObject("Lexal.Wrapper").vbNone' 2>"$tmp/err"
grep -q 'lexal register' "$tmp/err" || bad "429 does not name the command: $(cat "$tmp/err")"
check "unregister when nothing is registered" 0 "$cli" lexal unregister
check "register" 0 "$cli" lexal register
check "status after registering" 0 "$cli" lexal status
grep -q '^\[Lexal.Wrapper.1\]' "$VEXMOOR_HOME/Classes.ini" || bad "no versioned section"
grep -q '^Library=/.*liblexal.so$' "$VEXMOOR_HOME/Classes.ini" || bad "no library path"

got=$("$cli" eval --script-language vbscript \
    'CreateObject("Lexal.Wrapper").sprintf("%s-%03d", "a", 7)')
expect_text "VBScript sprintf" "a-007" "$got"
got=$("$cli" eval --script-language jscript \
    "new ActiveXObject('Lexal.Wrapper').StrConv('hello world', 3)")
expect_text "JScript StrConv" "Hello World" "$got"

# A hostile format fails its row; the error never becomes the name.
printf 'Dim L\nSet L = CreateObject("Lexal.Wrapper")\n' >"$tmp/l.vbs"
got=$("$cli" preview "$t" --script "$tmp/l.vbs" --format tsv --replace 'L.sprintf("%s%n", "\t")' \
    2>"$tmp/err")
rc=$?
[ $rc -eq 1 ] || bad "hostile format exits $rc, want 1"
expect_text "row keeps its name" "$(printf 'a.txt\ta.txt\t%s' "$t")" "$got"
grep -q "a.txt: expression:1:.*sprintf conversion 2 ('%n')" "$tmp/err" ||
    bad "no error naming the conversion: $(cat "$tmp/err")"
got=$("$cli" preview "$t" --script "$tmp/l.vbs" --format tsv \
    --replace 'L.sprintf("%s_%03d", "\t", 5) & "\e"')
expect_text "preview with sprintf" "$(printf 'a.txt\ta_005.txt\t%s' "$t")" "$got"

check "unregister" 0 "$cli" lexal unregister
check "status after unregistering" 1 "$cli" lexal status
check "unknown action" 2 "$cli" lexal frobnicate

exit $fail
