#!/usr/bin/env bash
# vexmoor-cli preview: tsv/json/table output, numbering, recursion, file mode, bad input.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export VEXMOOR_HOME=$tmp/home
t=$tmp/t
mkdir -p "$t/sub/deeper"
touch "$t/b.jpg" "$t/A.JPG" "$t/c.txt" "$t/sub/s.jpg" "$t/sub/deeper/d.jpg"
touch "$t/$(printf 'bad\377.txt')"
ln -s "$t/sub" "$t/sub/loop"

code() { # description, expected exit code, command...
    local what=$1 want=$2
    shift 2
    "$@" >/dev/null 2>"$tmp/err"
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL: $what (exit $got, want $want)"; fail=1
    fi
    if [ "$want" -eq 2 ] && ! [ -s "$tmp/err" ]; then
        echo "FAIL: $what printed no message"; fail=1
    fi
}

got=$("$cli" preview "$t" --filter jpg --replace 'IMG_???\e' --start 1 --format tsv)
expect_text "numbered tsv in NTFS order" "$(printf 'A.JPG\tIMG_001.JPG\t%s\nb.jpg\tIMG_002.jpg\t%s' "$t" "$t")" "$got"

got=$("$cli" preview "$t" --filter 'jpg;jpg;b.*' --format tsv | cut -f1)
expect_text "overlapping wildcards list an object once" "$(printf 'A.JPG\nb.jpg')" "$got"

got=$("$cli" preview "$t" --filter jpg --recursive --depth 1 --format tsv | cut -f1)
expect_text "depth 1 searches direct subfolders only" "$(printf 's.jpg\nA.JPG\nb.jpg')" "$got"

got=$("$cli" preview "$t" --filter jpg --recursive --format tsv | cut -f1 | sort | tr '\n' ' ')
expect_text "symbolic link loop not followed" "A.JPG b.jpg d.jpg s.jpg " "$got"

got=$("$cli" preview "$t" --filter '*.jpg' --replace 'x??' --number-type hex --start 9 --sort name --descending --format tsv | cut -f2)
expect_text "hex numbering follows the sorted order" "$(printf 'x09\nx0a')" "$got"

got=$("$cli" preview "$t" --filter txt --format tsv | cut -f1 | od -An -c | tr -s ' ')
expect_text "non-UTF-8 name keeps its bytes" " b a d 377 . t x t \n c . t x t \n" "$got"

got=$("$cli" preview --files "$t/c.txt" "$t/sub" --format tsv --replace '\t_new\e')
expect_text "file mode lists given files only" "$(printf 'c.txt\tc_new.txt\t%s' "$t")" "$got"

got=$("$cli" preview --files "$t/sub" --targets both --recursive --format tsv | cut -f1,3)
expect_text "dropped folder with recursion" \
    "$(printf 'sub\t%s\ndeeper\t%s/sub\nd.jpg\t%s/sub/deeper\nloop\t%s/sub\ns.jpg\t%s/sub' "$t" "$t" "$t" "$t" "$t")" "$got"

got=$("$cli" preview "$t" --replace '\t_?\e' --group extension --format tsv | cut -f2 | tr '\n' ' ')
expect_text "numbering restarts per group" "A_0.JPG b_1.jpg bad$(printf '\377')_0.txt c_1.txt " "$got"

got=$("$cli" preview "$t" --filter 'b.jpg;c.txt;A.JPG' --replace '\t_?\e' --group extension --format tsv | cut -f2 | tr '\n' ' ')
expect_text "groups follow each other without a sort" "b_0.jpg A_1.JPG c_0.txt " "$got"

got=$("$cli" preview "$t" --sort shuffle --format tsv | cut -f1 | sort | tr '\n' ' ')
expect_text "shuffle keeps every row" "A.JPG b.jpg bad$(printf '\377').txt c.txt " "$got"

got=$("$cli" preview "$t" --method regexp --search '^(.)' --replace '\u\1x' --filter c.txt --format tsv | cut -f2)
expect_text "regexp with a case escape" "Cx.txt" "$got"

got=$("$cli" preview "$t" --filter c.txt --format json)
echo "$got" | python3 -c 'import json,sys; d=json.load(sys.stdin); assert d[0]["name"]=="c.txt" and d[0]["changed"] is False' \
    || { echo "FAIL: json output"; fail=1; }

got=$("$cli" preview "$t" --filter c.txt --replace 'new' --format table)
expect_text "table aligns, no colour when piped" "$(printf 'Current Name  New Name  In Folder\nc.txt         new       %s' "$t")" "$got"

long=$(head -c 102400 /dev/zero | tr '\0' 'r')
got=$("$cli" preview "$t" --filter c.txt --replace "$long" --format tsv | cut -f2 | wc -c)
expect_text "100 KB replace text" "102401" "$(echo $got)"

before=$(ls -lR "$t" | md5sum)
"$cli" preview "$t" --recursive --replace 'zz' >/dev/null
expect_text "nothing on disk changes" "$before" "$(ls -lR "$t" | md5sum)"

code "missing folder" 2 "$cli" preview "$t/none"
code "no folder" 2 "$cli" preview
code "two folders" 2 "$cli" preview "$t" "$t"
code "bad method" 2 "$cli" preview "$t" --method fuzzy
code "bad depth" 2 "$cli" preview "$t" --depth -1
code "bad format" 2 "$cli" preview "$t" --format xml
code "invalid regular expression" 2 "$cli" preview "$t" --method regexp --search '('
code "bad number" 2 "$cli" preview "$t" --start x
code "value missing" 2 "$cli" preview "$t" --replace
code "missing dropped path" 1 "$cli" preview --files "$t/none" "$t/c.txt"
code "help" 0 "$cli" preview --help
exit $fail
