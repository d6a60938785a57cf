#!/usr/bin/env bash
# vexmoor-cli --from-list: new names from a list (plain lines or tsv), a rotation through the
# list with --order-chains and undo, and bad lists that exit 2 with nothing changed.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home" "$work/d"
v() { "$cli" --home "$home" "$@" </dev/null; }
for i in 1 2 3 4; do echo "$i" >"$work/d/$i"; done
contents() { for f in $(ls "$work/d" | sort -n); do printf '%s:%s ' "$f" "$(cat "$work/d/$f")"; done; }

# Plain lines in display order.
printf 'one\ntwo\n\nfour\n' >"$work/plain"
got=$(v preview "$work/d" --from-list "$work/plain" --format tsv | cut -f1,2)
expect_text "plain list" "$(printf '1\tone\n2\ttwo\n3\t3\n4\tfour')" "$got"

# The tsv listing, edited, goes back in; rows it leaves out keep their names.
v preview "$work/d" --format tsv | sed -n '2p' | sed 's/^2\t2/2\tdeux/' >"$work/tsv"
got=$(v preview "$work/d" --from-list "$work/tsv" --format tsv | cut -f2 | tr '\n' ' ')
expect_text "tsv list" "1 deux 3 4 " "$got"

# A rotation from a list is a cycle; ordered, it runs without a question and undoes.
printf '2\n3\n4\n1\n' >"$work/rotate"
v preview "$work/d" --from-list "$work/rotate" --check >/dev/null 2>&1
[ $? = 1 ] || bad "--check passed a rotation"
v rename "$work/d" --from-list "$work/rotate" --order-chains --on-conflict ask --yes \
    >"$work/out" || bad "rotation: $(cat "$work/out")"
expect_text "rotation" "1:4 2:1 3:2 4:3 " "$(contents)"
v undo --yes >/dev/null || bad "undo of the rotation"
expect_text "undo of the rotation" "1:1 2:2 3:3 4:4 " "$(contents)"

# Bad lists: exit 2, nothing changed, no undo log written.
rm -f "$home/Rename.log"
printf 'a\nb\n' >"$work/short"
for i in $(seq 40); do echo "n$i"; done >"$work/long"
printf 'a\nb\0\nc\nd\n' >"$work/nul"
printf 'a\nb\nc\nd\n' | iconv -f UTF-8 -t UTF-16 >"$work/utf16"
printf '1\tx\n1\ty\n' >"$work/twice"
printf '9\tx\n' >"$work/unknown"
for list in short long nul utf16 twice unknown; do
    v rename "$work/d" --from-list "$work/$list" --yes >"$work/out" 2>"$work/err"
    [ $? = 2 ] || bad "$list list: exit $? ($(cat "$work/err"))"
    [ -s "$work/err" ] || bad "$list list: no message"
    v preview "$work/d" --from-list "$work/$list" >/dev/null 2>&1
    [ $? = 2 ] || bad "$list list: preview exit"
done
expect_text "bad lists change nothing" "1:1 2:2 3:3 4:4 " "$(contents)"
[ -e "$home/Rename.log" ] && bad "a bad list wrote an undo log"
check "missing list file" 2 v preview "$work/d" --from-list "$work/absent"
exit $fail
