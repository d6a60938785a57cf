#!/usr/bin/env bash
# vexmoor-cli rename, undo and check-log: modes, conflicts, odd names byte-exact, refusals, and
# a run of 20,000 renames killed with SIGKILL, then reported and undone.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d /dev/shm/vexmoor-e2e.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home"
v() { "$cli" --home "$home" "$@" </dev/null; }
# A listing of a tree with every name and content byte, for exact comparison.
listing() { (cd "$1" && find . -print0 | sort -z | xargs -0 -I{} sh -c 'printf "%s\n" "{}" | od -An -c; [ -f "{}" ] && cat "{}"; true'); }
fresh() {
    rm -rf "$work/d" "$work/dest"
    mkdir -p "$work/d" "$work/dest"
}

# Plain rename and undo.
fresh
echo a >"$work/d/a.txt"
echo b >"$work/d/b.txt"
v rename --search '*.txt' --replace 'x?.txt' --yes "$work/d" >"$work/out" || bad "rename exit $?"
[ -f "$work/d/x0.txt" ] && [ -f "$work/d/x1.txt" ] || bad "rename result: $(ls "$work/d")"
grep -q '^2 done, 0 unchanged, 0 skipped, 0 failed$' "$work/out" || bad "summary: $(cat "$work/out")"
v check-log >/dev/null || bad "check-log after a complete run"
v undo --yes >/dev/null || bad "undo exit"
[ "$(cat "$work/d/a.txt")" = a ] && [ "$(cat "$work/d/b.txt")" = b ] || bad "undo result"
[ ! -e "$home/Rename.log" ] || bad "log left after undo"

# Odd names: comma, percent, 255 bytes, not UTF-8; new names with commas too.
fresh
long=$(printf 'l%.0s' $(seq 255))
for n in 'p,q.txt' '100%d.txt' "$long" "$(printf 'caf\xe9.txt')" 'x,'; do printf '%s' "$n" >"$work/d/$n"; done
before=$(listing "$work/d")
v rename --search '*' --replace 'n,?%s' --yes "$work/d" >/dev/null || bad "odd names rename"
[ "$(ls "$work/d" | grep -c '^n,[0-9]%s$')" = 5 ] || bad "odd names targets: $(ls "$work/d")"
v undo --yes >/dev/null || bad "odd names undo"
[ "$(listing "$work/d")" = "$before" ] || bad "odd names not restored byte-exact"

# Conflicts: skip without a terminal (exit 1, nothing lost), or numbered.
fresh
echo a >"$work/d/a"
echo b >"$work/d/b"
v rename --files "$work/d/a" --search a --replace b --yes >"$work/out"
[ $? = 1 ] || bad "conflict skip exit"
grep -q '^skipped ' "$work/out" || bad "conflict skip report: $(cat "$work/out")"
[ "$(cat "$work/d/a")" = a ] && [ "$(cat "$work/d/b")" = b ] || bad "conflict skip lost data"
v rename --files "$work/d/a" --search a --replace b --on-conflict number --number-format '_??' \
    --yes >/dev/null || bad "numbered exit"
[ "$(cat "$work/d/b_01")" = a ] || bad "numbered name: $(ls "$work/d")"
v rename --files "$work/d/b_01" --search b_01 --replace b --on-conflict overwrite --yes >/dev/null \
    || bad "overwrite exit"
[ "$(cat "$work/d/b")" = a ] && [ "$(ls "$work/d" | wc -l)" = 1 ] || bad "overwrite result"

# Numbering chosen at the prompt becomes the saved one: a settings file that cannot be written
# is told, and the run goes on.
fresh
echo a >"$work/d/a"
echo b >"$work/d/b"
mkdir -p "$work/home-unsaved/Vexmoor.ini"
printf 'n\n' | "$cli" --home "$work/home-unsaved" rename --files "$work/d/a" --search a --replace b \
    --on-conflict ask --yes >/dev/null 2>"$work/err" || bad "numbered at the prompt exit"
grep -q 'vexmoor-cli rename: .*Vexmoor\.ini' "$work/err" || bad "unsaved numbering not told: $(cat "$work/err")"
[ "$(cat "$work/d/b")" = b ] && [ "$(ls "$work/d" | wc -l)" = 2 ] || bad "numbered at the prompt: $(ls "$work/d")"

# Destination modes.
fresh
echo a >"$work/d/a"
v rename --files "$work/d/a" --search a --replace c --mode copy --dest "$work/dest" --yes >/dev/null \
    || bad "copy exit"
[ "$(cat "$work/dest/c")" = a ] && [ -f "$work/d/a" ] || bad "copy result"
v rename --files "$work/d/a" --search a --replace h --mode hardlink --dest "$work/dest" --yes \
    >/dev/null || bad "hardlink exit"
[ "$(stat -c %i "$work/dest/h")" = "$(stat -c %i "$work/d/a")" ] || bad "hardlink result"
v rename --files "$work/d/a" --search a --replace s --mode shortcut --dest "$work/dest" --yes \
    >/dev/null || bad "shortcut exit"
[ "$(readlink "$work/dest/s")" = "$work/d/a" ] || bad "shortcut result"
v rename --files "$work/d/a" --search a --replace c --mode copy --dest "$work/dest" --yes >/dev/null
[ $? = 1 ] && [ "$(cat "$work/dest/c")" = a ] || bad "copy must not replace"
v rename --files "$work/d/a" --search a --replace m --mode move --dest "$work/dest" --yes >/dev/null \
    || bad "move exit"
[ "$(cat "$work/dest/m")" = a ] && [ ! -e "$work/d/a" ] || bad "move result"
v undo --yes >/dev/null && [ -f "$work/d/a" ] && [ ! -e "$work/dest/m" ] || bad "undo of move"

# A line break in a new name is refused before anything changes.
fresh
echo a >"$work/d/a"
v rename --files "$work/d/a" --search a --replace "$(printf 'x\ny')" --yes >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q 'line break' "$work/err" && [ -f "$work/d/a" ] || bad "line break not refused"

# Usage errors.
v rename --mode bogus "$work/d" >/dev/null 2>&1
[ $? = 2 ] || bad "bad mode exit"
v rename --mode move "$work/d" >/dev/null 2>&1
[ $? = 2 ] || bad "move without --dest exit"
v undo --page ../x >/dev/null 2>&1
[ $? = 2 ] || bad "bad page exit"

# 20,000 renames killed with SIGKILL in the middle: check-log reports it, undo restores all.
fresh
(cd "$work/d" && seq -f 'f%05.0f' 0 19999 | xargs touch)
"$cli" --home "$home" rename --search 'f*' --replace 'g?????' --yes --quiet "$work/d" \
    </dev/null >/dev/null 2>&1 &
pid=$!
killed=0
for _ in $(seq 4000); do
    # About 2,000 records written (each some 100 bytes in UTF-16).
    if [ "$(stat -c %s "$home/Rename.log" 2>/dev/null || echo 0)" -gt 200000 ]; then
        kill -KILL $pid 2>/dev/null && killed=1
        break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.002
done
wait $pid 2>/dev/null
if [ $killed = 1 ]; then
    left=$(ls "$work/d" | grep -c '^f')
    [ "$left" -gt 0 ] && [ "$left" -lt 20000 ] || bad "kill did not land mid-run ($left left)"
    v check-log >"$work/out"
    [ $? = 1 ] && grep -q 'Illegal Log' "$work/out" || bad "check-log after kill: $(cat "$work/out")"
    v undo --yes >/dev/null || bad "undo after kill"
    [ "$(ls "$work/d" | grep -c '^f[0-9]\{5\}$')" = 20000 ] && [ "$(ls "$work/d" | wc -l)" = 20000 ] || bad "undo after kill: $(ls "$work/d" | grep -vc '^f')"
else
    echo "SKIP: the 20,000-file run ended before it could be killed"
fi
exit $fail
