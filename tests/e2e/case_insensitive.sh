#!/usr/bin/env bash
# vexmoor-cli rename and undo where letter case matters: a file in another case is a conflict
# on a file system that keeps case; on one that ignores it (exfat through exfat-fuse over a loop
# device) case-only renames of files and folders work and undo, and a target taken in another
# case is never replaced. The exfat part needs root; otherwise it says so and passes.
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

mkdir -p "$work/mnt" "$work/home"

# On a file system that keeps case, A.txt beside a.txt is another file: a name conflict.
mkdir "$work/keeps"
echo a >"$work/keeps/a.txt"
echo A >"$work/keeps/A.txt"
v rename --search 'a.txt' --replace 'A.txt' --on-conflict number --yes "$work/keeps" >"$work/out"
[ "$(ls "$work/keeps" | wc -l)" = 2 ] && [ "$(cat "$work/keeps/A.txt")" = A ] &&
    [ "$(cat "$work/keeps"/A?*.txt)" = a ] || bad "conflict in another case: $(ls "$work/keeps"; cat "$work/out")"
truncate -s 4M "$work/exfat.img"
if [ "$(id -u)" != 0 ] || ! mkfs.exfat "$work/exfat.img" >/dev/null 2>&1 ||
    ! device=$(losetup -f --show "$work/exfat.img" 2>/dev/null) ||
    ! mount.exfat-fuse "$device" "$work/mnt" >/dev/null 2>&1; then
    echo "SKIP: no exfat-fuse over a loop device here (needs root, exfat-fuse, exfatprogs)"
    exit 0
fi
d=$work/mnt

# a.txt -> A.txt and Books -> BOOKS (with its contents), then undo.
mkdir "$d/Books"
echo page >"$d/Books/page"
echo a >"$d/a.txt"
v rename --search 'a.txt' --replace 'A.txt' --yes "$d" >"$work/out" || bad "file rename: $(cat "$work/out")"
[ "$(ls "$d" | tr '\n' ' ')" = "A.txt Books " ] || bad "file rename result: $(ls "$d")"
v undo --yes >"$work/out" || bad "file undo: $(cat "$work/out")"
[ "$(ls "$d" | tr '\n' ' ')" = "Books a.txt " ] || bad "file undo result: $(ls "$d")"

v rename --targets folders --search 'Books' --replace 'BOOKS' --yes "$d" >"$work/out" ||
    bad "folder rename: $(cat "$work/out")"
[ "$(ls "$d" | tr '\n' ' ')" = "BOOKS a.txt " ] && [ "$(cat "$d/BOOKS/page")" = page ] ||
    bad "folder rename result: $(ls "$d")"
v undo --yes >"$work/out" || bad "folder undo: $(cat "$work/out")"
[ "$(ls "$d" | tr '\n' ' ')" = "Books a.txt " ] && [ "$(cat "$d/Books/page")" = page ] ||
    bad "folder undo result: $(ls "$d")"

# a.txt -> B.TXT while b.txt exists: skipped, nothing replaced.
echo b >"$d/b.txt"
v rename --search 'a.txt' --replace 'B.TXT' --on-conflict skip --yes "$d" >"$work/out"
[ "$(cat "$d/a.txt")" = a ] && [ "$(cat "$d/b.txt")" = b ] && [ "$(ls "$d" | wc -l)" = 3 ] ||
    bad "taken target: $(ls "$d"; cat "$work/out")"

exit $fail
