#!/usr/bin/env bash
# vexmoor-cli preview by the three search methods: listing, new names, bad expressions.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VEXMOOR_HOME=$tmp/home
t=$tmp/t
mkdir -p "$t/photos"
touch "$t/report.txt" "$t/notes.TXT" "$t/Hello.TXT" "$t/test.txt" "$t/banana.jpg"
touch "$t/$(printf 'caf\351.txt')"

names() { # the current and new names of a preview, sorted
    "$cli" preview "$@" --format tsv | cut -f1,2 | LC_ALL=C sort
}

got=$(names "$t" --search '*.???' --replace '\u\1_\U\2')
expect_text "wildcard captures and case escapes; three ? need three characters" \
    "$(printf 'Hello.TXT\tHello_TXT\nbanana.jpg\tBanana_JPG\ncaf\351.txt\tCaf\351_TXT\nnotes.TXT\tNotes_TXT\nreport.txt\tReport_TXT\ntest.txt\tTest_TXT')" "$got"

got=$(names "$t" --search 'N*.txt' --replace '\0-\2')
expect_text "wildcard compares case-insensitively; a missing capture is its digit" \
    "$(printf 'notes.TXT\tnotes.TXT-2')" "$got"

got=$(names "$t" --method regexp --search '(.*)\.(...)' --replace '\2.\1' --complete-match --filter 'r*.*')
expect_text "regexp groups swapped" "$(printf 'report.txt\ttxt.report')" "$got"

got=$(names "$t" --method regexp --search 'TXT' --replace 'doc' --case-sensitive)
expect_text "regexp case-sensitive" "$(printf 'Hello.TXT\tHello.doc\nnotes.TXT\tnotes.doc')" "$got"

got=$(names "$t" --method regexp --search 'a' --replace 'b' --filter 'b*.*')
expect_text "regexp replaces every match" "$(printf 'banana.jpg\tbbnbnb.jpg')" "$got"

got=$(names "$t" --method regexp --search 'x*' --replace '-' --filter 'b*.*')
expect_text "regexp ignores empty matches when listing" "" "$got"

got=$(names --files "$t/banana.jpg" --method regexp --search 'x*' --replace '-')
expect_text "regexp ignores empty matches when replacing" "$(printf 'banana.jpg\tbanana.jpg')" "$got"

got=$(names "$t" --method regexp --search 'caf.' --replace 'CAFE' --filter 'c*.*' | od -An -c -w64 | tr -s ' ')
expect_text "regexp on a name that is not UTF-8" " c a f 351 . t x t \t C A F E . t x t \n" "$got"

"$cli" preview "$t" --method regexp --search '(' >/dev/null 2>"$tmp/err"
code=$?
[ "$code" -eq 2 ] && [ -s "$tmp/err" ] || { echo "FAIL: invalid regexp (exit $code)"; fail=1; }

touch "$tmp/$(head -c 40 /dev/zero | tr '\0' a)!"
got=$(timeout 20 "$cli" preview "$tmp" --method regexp --search '^(a+)+$' --replace x --format tsv | wc -l)
expect_text "catastrophic backtracking gives up on time" "0" "$got"

got=$(names "$t" --method translate --search 'A-Za-z' --replace 'a-zA-Z' --filter 'H*.*')
expect_text "translation may change the extension's case" "$(printf 'Hello.TXT\thELLO.txt')" "$got"

got=$(names "$t" --method translate --search 't' --replace 'd' --filter 'te*.*')
expect_text "translation keeps the extension's letters" "$(printf 'test.txt\tdesd.txt')" "$got"

got=$(names "$t" --method translate --search 'a-z' --replace 'A-Z' --targets folders)
expect_text "folders as targets" "$(printf 'photos\tPHOTOS')" "$got"

got=$(names --files "$t/report.txt" "$t/banana.jpg" --search '*.png' --replace x)
expect_text "dropped objects stay listed, unchanged, when the search fails" \
    "$(printf 'banana.jpg\tbanana.jpg\nreport.txt\treport.txt')" "$got"

big=$(head -c 102400 /dev/zero | tr '\0' 'x')
got=$("$cli" preview "$t" --method regexp --search '^(.*)$' --replace "$big\\1" --filter 'report.*' --format tsv | cut -f2 | wc -c)
expect_text "100 KB replace text" "102411" "$got"

exit $fail
