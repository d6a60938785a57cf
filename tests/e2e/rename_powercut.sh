#!/usr/bin/env bash
# Power cut during a rename run: an xfs file system on a loop device is shut down without
# flushing its log (xfs_io shutdown) while vexmoor-cli renames 20,000 files on it; after
# remounting, the undo log must hold, in order, every rename up to its last synced record, and
# undo must restore every recorded name. Skips (exit 0) where the mount is refused.
set -u
cli=$1
skip() {
    echo "SKIP: $*"
    exit 0
}
[ "$(id -u)" = 0 ] || skip "needs root for a loop mount"
command -v mkfs.xfs >/dev/null && command -v xfs_io >/dev/null || skip "xfsprogs missing"
work=$(mktemp -d /dev/shm/vexmoor-powercut.XXXXXX 2>/dev/null || mktemp -d)
mnt=$work/mnt
cleanup() {
    umount "$mnt" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$mnt"
truncate -s 320M "$work/xfs.img"
mkfs.xfs -q "$work/xfs.img" 2>/dev/null || skip "mkfs.xfs failed"
mount -o loop "$work/xfs.img" "$mnt" 2>/dev/null || skip "loop mount refused"
mkdir -p "$mnt/d" "$mnt/home"
(cd "$mnt/d" && seq -f 'f%05.0f' 0 19999 | xargs touch)
sync

"$cli" --home "$mnt/home" rename --search 'f*' --replace 'g?????' --yes --quiet \
    --on-error skip "$mnt/d" </dev/null >/dev/null 2>&1 &
pid=$!
cut=0
for _ in $(seq 4000); do
    if [ "$(stat -c %s "$mnt/home/Rename.log" 2>/dev/null || echo 0)" -gt 300000 ]; then
        xfs_io -x -c shutdown "$mnt" && cut=1
        break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.002
done
wait $pid 2>/dev/null
[ $cut = 1 ] || skip "the run ended before the shutdown"
umount "$mnt" || skip "cannot unmount after the shutdown"
mount -o loop "$work/xfs.img" "$mnt" || {
    echo "FAIL: the file system does not mount again"
    exit 1
}

fail=0
# The records as "fNNNNN gNNNNN" lines, in log order.
iconv -f UTF-16LE -t UTF-8 "$mnt/home/Rename.log" | tr -d '\r' | tail -n +3 |
    sed -n "s|^$mnt/d/\(f[0-9]*\),$mnt/d/\(g[0-9]*\)\$|\1 \2|p" >"$work/records"
records=$(wc -l <"$work/records")
# Records come in processing order with nothing missing in between.
seq -f 'f%05.0f' 0 $((records - 1)) | awk '{print $1, "g" substr($1, 2)}' >"$work/expected"
cmp -s "$work/records" "$work/expected" || {
    echo "FAIL: the records after the power cut are not a prefix of the run"
    fail=1
}
renamed=$(ls "$mnt/d" | grep -c '^g')
# Every rename but the last recorded one (written ahead of its rename) reached the disk.
[ "$renamed" -ge $((records - 1)) ] || {
    echo "FAIL: $records records but only $renamed renames on disk"
    fail=1
}
echo "power cut after $records synced records; $renamed renames on disk;" \
    "$((renamed > records ? renamed - records : 0)) renames newer than the last sync"
"$cli" --home "$mnt/home" undo --yes </dev/null >/dev/null
recordedLeft=$(for g in $(cut -d' ' -f2 "$work/records"); do [ -e "$mnt/d/$g" ] && echo "$g"; done | wc -l)
[ "$recordedLeft" = 0 ] || {
    echo "FAIL: $recordedLeft recorded renames not undone"
    fail=1
}
[ "$(ls "$mnt/d" | wc -l)" = 20000 ] || {
    echo "FAIL: objects lost: $(ls "$mnt/d" | wc -l) of 20000"
    fail=1
}
exit $fail
