#!/usr/bin/env bash
# vexmoor-cli attribute: times written in the offset of their own season, exact shifts and
# sequences, the hidden list, a dry run that equals the run, usage errors that touch nothing,
# FIFOs and links in the tree, an immutable file that fails while the run goes on.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d /dev/shm/vexmoor-e2e.XXXXXX 2>/dev/null || mktemp -d)
immutable=
cleanup() {
    [ -n "$immutable" ] && chattr -i "$immutable" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
home=$work/home
mkdir -p "$home"
export TZ=Europe/Berlin
v() { "$cli" --home "$home" "$@" </dev/null; }
mtime() { date -r "$1" '+%Y-%m-%dT%H:%M:%S%:z'; }
fresh() {
    rm -rf "$work/r"
    mkdir -p "$work/r/d/e"
    for f in a b c d/x d/e/y; do
        : >"$work/r/$f"
        touch -d '2024-01-10 12:00:00' "$work/r/$f"
    done
}

# A summer date given in winter keeps the summer offset.
fresh
v attribute --yes --updated '2024-07-01 12:00' "$work/r" >/dev/null
check "specify exits 0" 0 v attribute --yes --updated '2024-07-01 12:00' "$work/r"
expect_text "summer date" "2024-07-01T12:00:00+02:00" "$(mtime "$work/r/a")"

# Shift across the spring change: 81 days of 24 hours each.
fresh
v attribute --yes --mode shift --apply updated --days 81 --direction later "$work/r" >/dev/null
expect_text "shift across DST" "2024-03-31T13:00:00+02:00" "$(mtime "$work/r/b")"

# Sequential: evenly spaced across the spring gap, each folder's contents after it.
fresh
out=$(v attribute --yes --targets both --recursive --folder-times --mode sequential \
    --start '2024-03-31 01:00' --time 01:00:00 --direction later --apply updated "$work/r")
expect_text "sequential order" "modified $work/r/a
modified $work/r/b
modified $work/r/c
modified $work/r/d
modified $work/r/d/e
modified $work/r/d/e/y
modified $work/r/d/x
7 modified, 0 partly modified, 0 skipped, 0 failed" "$out"
expect_text "sequential first" "2024-03-31T01:00:00+01:00" "$(mtime "$work/r/a")"
expect_text "sequential second" "2024-03-31T03:00:00+02:00" "$(mtime "$work/r/b")"
expect_text "sequential last" "2024-03-31T08:00:00+02:00" "$(mtime "$work/r/d/x")"

# With a seed the dry run shows what the run then writes.
fresh
args=(--mode random --min '2000-01-01 00:00' --max '2020-01-01 00:00' --seed 7 --apply updated
    --format tsv)
planned=$(v attribute "${args[@]}" --dry-run "$work/r" | cut -f1,5 | sed 's/\.[0-9]*+/+/')
v attribute "${args[@]}" --yes "$work/r" >/dev/null 2>&1
written=""
for f in a b c; do written+="$work/r/$f	$(mtime "$work/r/$f")"$'\n'; done
expect_text "seeded dry run equals the run" "${written%$'\n'}" "$planned"

# Hidden: one .hidden for the folder, its times kept; a dot name stays hidden and says so.
fresh
: >"$work/r/.dot"
touch -d '2020-01-01 00:00' "$work/r"
before=$(mtime "$work/r")
check "hidden set" 0 v attribute --yes --hidden set "$work/r"
expect_text "hidden list" "a
b
c" "$(cat "$work/r/.hidden")"
expect_text "folder times kept" "$before" "$(mtime "$work/r")"
out=$(v attribute --yes --hidden clear "$work/r")
status=$?
expect_text "hidden clear exit" 1 "$status"
case $out in
*"skipped $work/r/.dot: its name starts with a dot"*) ;;
*) bad "dot name not reported: $out" ;;
esac
[ -e "$work/r/.hidden" ] && bad "empty hidden list left behind"

# Read-only: set removes every w bit, clear gives the owner's back.
fresh
chmod 0664 "$work/r/a"
v attribute --yes --read-only set "$work/r" >/dev/null
expect_text "read-only set" "444" "$(stat -c %a "$work/r/a")"
v attribute --yes --read-only clear "$work/r" >/dev/null
expect_text "read-only clear" "644" "$(stat -c %a "$work/r/a")"

# Usage errors change nothing.
fresh
snapshot=$(cd "$work/r" && find . -printf '%p %m %T@\n' | sort)
check "nothing to do" 2 v attribute --yes "$work/r"
check "bad date" 2 v attribute --yes --updated '2024-02-30 00:00' "$work/r"
check "date before 1980" 2 v attribute --yes --updated '1979-12-31 23:59' "$work/r"
check "bad time" 2 v attribute --yes --mode shift --apply updated --time 25:00:00 "$work/r"
check "bad choice" 2 v attribute --yes --hidden maybe "$work/r"
check "option of another mode" 2 v attribute --yes --days 1 --updated '2024-01-01 00:00' "$work/r"
check "bad days" 2 v attribute --yes --mode shift --apply updated --days -1 "$work/r"
expect_text "usage errors touch nothing" "$snapshot" \
    "$(cd "$work/r" && find . -printf '%p %m %T@\n' | sort)"
check "declined confirmation" 1 v attribute --updated '2024-01-01 00:00' "$work/r"

# The date a photo was taken, from its EXIF data (a real camera file); reading it leaves the
# access time alone. A file without that date is reported and keeps its times.
samples=$(cd "$(dirname "$0")/../fixtures/samples" && pwd)
rm -rf "$work/p" && mkdir "$work/p"
cp "$samples/exif-samples-Canon_40D.jpg" "$work/p/photo.jpg"
cp "$samples/exiftool-IPTC.jpg" "$work/p/undated.jpg"
touch -d '2024-01-10 12:00:00' "$work/p/photo.jpg" "$work/p/undated.jpg"
touch -a -d '2000-01-01 00:00:00' "$work/p/photo.jpg"
check "taken: a file without the date" 1 v attribute --yes --mode same --base taken \
    --apply updated "$work/p"
expect_text "taken: date of the photo" "2008-05-30T15:56:01+02:00" "$(mtime "$work/p/photo.jpg")"
expect_text "taken: undated file keeps its time" "2024-01-10T12:00:00+01:00" \
    "$(mtime "$work/p/undated.jpg")"
expect_text "taken: access time kept" "2000-01-01" "$(stat -c %x "$work/p/photo.jpg" | cut -c1-10)"
expect_text "taken: the json dry run shows the date" '"newUpdated": "2008-05-30T15:56:01+02:00"' \
    "$(v attribute --dry-run --format json --mode same --base taken --apply updated "$work/p" |
        grep -o '"newUpdated": "2008[^"]*"')"

# FIFOs and links in the tree: no hang, a link is never followed.
fresh
mkfifo "$work/r/d/fifo"
ln -s ../a "$work/r/d/link"
chmod 0644 "$work/r/a"
out=$(timeout 20 "$cli" --home "$home" attribute --yes --recursive --read-only set \
    --updated '2021-01-01 00:00' --files "$work/r/d" </dev/null)
status=$?
[ $status -eq 124 ] && bad "a FIFO made the run hang"
expect_text "link target untouched" "644" "$(stat -c %a "$work/r/a")"
expect_text "fifo got its time" "2021-01-01T00:00:00+01:00" "$(mtime "$work/r/d/fifo")"
case $out in
*"partly modified $work/r/d/link: a symbolic link"*) ;;
*) bad "link not reported: $out" ;;
esac

# An immutable file fails with the system's reason; the others are done.
fresh
if chattr +i "$work/r/b" 2>/dev/null; then
    immutable=$work/r/b
    out=$(v attribute --yes --on-error skip --updated '2022-02-02 10:00' "$work/r")
    status=$?
    chattr -i "$work/r/b"
    immutable=
    expect_text "immutable exit" 1 "$status"
    case $out in
    *"failed $work/r/b: "*"Operation not permitted"*) ;;
    *) bad "immutable failure not reported: $out" ;;
    esac
    expect_text "others done" "2022-02-02T10:00:00+01:00" "$(mtime "$work/r/c")"
    expect_text "immutable untouched" "2024-01-10T12:00:00+01:00" "$(mtime "$work/r/b")"
else
    echo "SKIP: chattr +i is refused here"
fi

# The json report keeps the old values.
fresh
json=$(v attribute --yes --format json --updated '2023-03-03 03:03' --files "$work/r/a" 2>/dev/null)
case $json in
*'"updated": "2024-01-10T12:00:00+01:00", "newUpdated": "2023-03-03T03:03:00+01:00"'*'"status": "modified"'*) ;;
*) bad "json report: $json" ;;
esac

exit $fail
