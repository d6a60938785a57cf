#!/usr/bin/env bash
# vexmoor-cli numbered: names from the pattern, sizes, existing names skipped (a copied folder
# never merges), refusals that create nothing, a file too large that leaves nothing behind.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d /dev/shm/vexmoor-e2e.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home"
v() { "$cli" --home "$home" "$@" </dev/null; }
fresh() {
    rm -rf "$work/t"
    mkdir -p "$work/t"
}

fresh
expect_text "dry run names" "File001.txt	1536	new
File003.txt	1536	new
File005.txt	1536	new" "$(v numbered --dry-run --format tsv --name 'File???.txt' --start 1 --step 2 \
    --amount 3 --size 1.5K "$work/t")"
[ -z "$(ls "$work/t")" ] || bad "dry run created something"

out=$(v numbered --yes --name 'File???.txt' --start 1 --step 2 --amount 3 --size 2,048 "$work/t")
expect_text "created" "created $work/t/File001.txt
created $work/t/File003.txt
created $work/t/File005.txt
3 created, 0 skipped, 0 failed" "$out"
expect_text "size" "2048" "$(stat -c %s "$work/t/File003.txt")"

# Existing names: skipped and reported, exit 1; the existing folder gets nothing merged in.
fresh
mkdir -p "$work/src/inner" "$work/t/copy1"
echo theirs >"$work/src/keep"
echo mine >"$work/t/copy1/keep"
out=$(v numbered --yes --kind copied-folder --source "$work/src" --name 'copy?' --amount 3 \
    "$work/t")
status=$?
expect_text "existing exit" 1 "$status"
case $out in
*"skipped $work/t/copy1: it already exists"*"2 created, 1 skipped, 0 failed"*) ;;
*) bad "existing not reported: $out" ;;
esac
expect_text "no merge" "mine" "$(cat "$work/t/copy1/keep")"
expect_text "no merge: nothing added" "keep" "$(ls "$work/t/copy1")"
expect_text "copy complete" "inner keep" "$(ls "$work/t/copy0" | tr '\n' ' ' | sed 's/ $//')"

# Refusals create nothing.
fresh
check "size unit" 2 v numbered --yes --name 'a?' --size 1k "$work/t"
check "negative size" 2 v numbered --yes --name 'a?' --size -1 "$work/t"
check "size beyond 64 bits" 2 v numbered --yes --name 'a?' --size 99999999999G "$work/t"
check "slash in name" 2 v numbered --yes --name 'a/b?' "$work/t"
check "empty name" 2 v numbered --yes --name '' "$work/t"
check "numbers leave 32 bits" 2 v numbered --yes --name 'a?' --start 2147483647 --amount 2 "$work/t"
check "amount 0" 2 v numbered --yes --name 'a?' --amount 0 "$work/t"
check "folder into itself" 2 v numbered --yes --kind copied-folder --source "$work" --name 'a?' "$work/t"
check "missing source" 2 v numbered --yes --kind copied-file --source "$work/none" --name 'a?' "$work/t"
check "wrong kind of source" 2 v numbered --yes --kind copied-file --source "$work" --name 'a?' "$work/t"
check "bad kind" 2 v numbered --yes --kind files --name 'a?' "$work/t"
[ -z "$(ls "$work/t")" ] || bad "a refusal created something: $(ls "$work/t")"

# A file that cannot get its length is removed again and reported.
fresh
out=$(ulimit -f 1024; trap '' XFSZ; v numbered --yes --name 'big?' --amount 2 --size 2M "$work/t")
status=$?
expect_text "too large exit" 1 "$status"
case $out in
*"failed $work/t/big0: "*"too large"*) ;;
*) bad "too large not reported: $out" ;;
esac
[ -z "$(ls "$work/t")" ] || bad "partial file left: $(ls "$work/t")"

exit $fail
