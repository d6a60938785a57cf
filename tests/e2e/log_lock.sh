#!/usr/bin/env bash
# While another Vexmoor holds a page's undo log (a run or an undo going on), check-log reports
# it as going on, undo refuses it and a second rename does not start; nothing is touched.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d /dev/shm/vexmoor-e2e.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home" "$work/d"
v() { "$cli" --home "$home" "$@" </dev/null; }
# Runs the CLI while flock(1) holds the log's lock, as a running run does.
held() { flock "$home/Rename.log.lock" "$cli" --home "$home" "$@" </dev/null; }

echo a >"$work/d/a"
v rename --search a --replace b --yes "$work/d" >/dev/null || bad "first rename"
[ -f "$work/d/b" ] || bad "first rename result: $(ls "$work/d")"
[ ! -e "$home/Rename.log.lock" ] || bad "lock file left after the run"

# A cut-off log: the records without the completion line.
iconv -f UTF-16LE -t UTF-8 "$home/Rename.log" | head -n -1 | iconv -f UTF-8 -t UTF-16LE \
    >"$work/cut" && mv "$work/cut" "$home/Rename.log"
v check-log >/dev/null
[ $? -eq 1 ] || bad "a cut-off log not reported as cut off"
cp "$home/Rename.log" "$work/log.before"

out=$(held check-log)
code=$?
[ $code -eq 0 ] || bad "check-log of a run going on: exit $code"
grep -q 'Another Vexmoor is running this operation' <<<"$out" || bad "check-log said: $out"

held undo --yes >"$work/out" 2>"$work/err"
code=$?
[ $code -eq 1 ] || bad "undo of a run going on: exit $code"
grep -q 'Another Vexmoor is running this operation' "$work/err" || bad "undo said: $(cat "$work/err")"
grep -q 'Undo Completed' "$work/out" && bad "undo of a run going on reported as completed"
[ -f "$work/d/b" ] && [ ! -e "$work/d/a" ] || bad "undo of a run going on moved: $(ls "$work/d")"
cmp -s "$home/Rename.log" "$work/log.before" || bad "undo of a run going on changed the log"

echo c >"$work/d/c"
held rename --search c --replace e --yes "$work/d" >/dev/null 2>"$work/err"
code=$?
[ $code -eq 1 ] || bad "rename while the log is held: exit $code"
[ -f "$work/d/c" ] && [ ! -e "$work/d/e" ] || bad "rename while held moved: $(ls "$work/d")"
cmp -s "$home/Rename.log" "$work/log.before" || bad "rename while held changed the log"

# Once the holder has gone the cut-off run is undone as usual.
v undo --yes >/dev/null || bad "undo after the holder ended"
[ -f "$work/d/a" ] && [ ! -e "$work/d/b" ] || bad "undo result: $(ls "$work/d")"
exit $fail
