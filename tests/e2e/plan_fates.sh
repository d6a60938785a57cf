#!/usr/bin/env bash
# vexmoor-cli preview fates: every row's fate in json, the --fates column of table and tsv, and
# --check as a guard that exits 1 (naming the rows) when a run would meet a conflict.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d)
device=""
cleanup() {
    mountpoint -q "$work/mnt" && umount "$work/mnt"
    [ -n "$device" ] && losetup -d "$device"
    rm -rf "$work"
}
trap cleanup EXIT
v() { "$cli" --home "$work/home" "$@" </dev/null; }
mkdir -p "$work/home"

# A shift by one is a chain, its last row ok.
mkdir "$work/shift"
touch "$work/shift"/{1,2,3}
got=$(v preview "$work/shift" --search '*' --replace '?' --start 2 --format tsv --fates | cut -f1,2,4)
expect_text "shift fates" "$(printf '1\t2\tchain: 1\n2\t3\tchain: 2\n3\t4\tok')" "$got"
check "a chain passes --check" 0 v preview "$work/shift" --search '*' --replace '?' --start 2 --check

# Numbering in descending order swaps 1 and 3: a cycle, which --check refuses.
got=$(v preview "$work/shift" --search '*' --replace '?' --start 1 --sort name --descending \
    --format json)
echo "$got" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert [r["fate"] for r in d] == ["cycle", "unchanged", "cycle"], d
assert [r["conflictsWith"] for r in d] == [[2], [], [0]], d' || bad "cycle in json: $got"
v preview "$work/shift" --search '*' --replace '?' --start 1 --sort name --descending --check \
    >/dev/null 2>"$work/err"
[ $? = 1 ] || bad "--check passed a cycle"
expect_text "--check names the cycle's rows" \
    "vexmoor-cli preview: row 0: 3 -> 1: cycle: 2
vexmoor-cli preview: row 2: 1 -> 3: cycle: 0" "$(cat "$work/err")"

# Rows sharing a name are duplicates; a name taken by a file that stays is existing; a name
# with a folder that is missing creates it; an empty-leaf name is invalid.
mkdir "$work/mixed"
touch "$work/mixed"/{a.txt,b.txt,keep}
got=$(v preview "$work/mixed" --filter '*.txt' --replace 'same' --format tsv --fates | cut -f4)
expect_text "duplicates" "$(printf 'duplicate: 1\nduplicate: 0')" "$got"
got=$(v preview "$work/mixed" --search 'a.txt' --replace 'keep' --filter 'a.txt' --fates |
    awk 'NR == 2 {print $NF}')
expect_text "existing" "existing" "$got"
got=$(v preview "$work/mixed" --search 'a.txt' --replace 'new/a.txt' --filter 'a.txt' \
    --format json | python3 -c 'import json,sys; print(json.load(sys.stdin)[0]["fate"])')
expect_text "creates" "creates" "$got"
v preview "$work/mixed" --search 'a.txt' --replace 'sub/' --filter 'a.txt' --check \
    >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q 'invalid' "$work/err" || bad "--check passed an invalid name: $(cat "$work/err")"
check "--check passes plain renames" 0 v preview "$work/mixed" --search '*' --replace 'n?' --check

# Without --fates the table and tsv stay as they were.
got=$(v preview "$work/mixed" --format tsv | awk -F'\t' '{print NF}' | sort -u)
expect_text "tsv without --fates has three fields" "3" "$got"

# Where the file system ignores case (exfat through exfat-fuse), another case of an unlisted
# file is existing and a case-only rename is ok; needs root, else it says so and passes.
mkdir -p "$work/mnt"
truncate -s 4M "$work/exfat.img"
if [ "$(id -u)" != 0 ] || ! mkfs.exfat "$work/exfat.img" >/dev/null 2>&1 ||
    ! device=$(losetup -f --show "$work/exfat.img" 2>/dev/null) ||
    ! mount.exfat-fuse "$device" "$work/mnt" >/dev/null 2>&1; then
    echo "SKIP: no exfat-fuse over a loop device here (needs root, exfat-fuse, exfatprogs)"
    exit $fail
fi
touch "$work/mnt/a.txt" "$work/mnt/B.txt"
got=$(v preview "$work/mnt" --filter a.txt --search 'a.txt' --replace 'b.txt' --format tsv --fates | cut -f4)
expect_text "other case of an unlisted file on exfat" "existing" "$got"
got=$(v preview "$work/mnt" --filter a.txt --search 'a.txt' --replace 'A.txt' --format tsv --fates | cut -f4)
expect_text "case-only rename on exfat" "ok" "$got"
exit $fail
