#!/usr/bin/env bash
# vexmoor-cli rename --order-chains: a shift by one and a reversal (rings of two) run without a
# conflict and undo; without the option the display order holds; a 20,000-row ordered shift
# killed with SIGKILL is reported and undone.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d /dev/shm/vexmoor-e2e.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home"
v() { "$cli" --home "$home" "$@" </dev/null; }
fresh() { # count
    rm -rf "$work/d"
    mkdir -p "$work/d"
    for i in $(seq 1 "$1"); do echo "$i" >"$work/d/$i"; done
}
contents() { for f in $(ls "$work/d" | sort -n); do printf '%s:%s ' "$f" "$(cat "$work/d/$f")"; done; }

# Shift by one: without ordering the first row meets the second's name and is skipped.
fresh 3
v rename --search '*' --replace '?' --start 2 --on-conflict skip --yes "$work/d" >"$work/out"
[ $? = 1 ] || bad "unordered shift exit"
expect_text "unordered shift" "1:1 2:2 4:3 " "$(contents)"
v undo --yes >/dev/null
fresh 3
v rename --search '*' --replace '?' --start 2 --order-chains --on-conflict ask --yes "$work/d" \
    >"$work/out" || bad "ordered shift exit: $(cat "$work/out")"
expect_text "ordered shift" "2:1 3:2 4:3 " "$(contents)"
expect_text "ordered shift runs tail first" "renamed $work/d/3 -> $work/d/4
renamed $work/d/2 -> $work/d/3
renamed $work/d/1 -> $work/d/2
3 done, 0 unchanged, 0 skipped, 0 failed" "$(cat "$work/out")"
v undo --yes >/dev/null || bad "undo of the ordered shift"
expect_text "undo of the ordered shift" "1:1 2:2 3:3 " "$(contents)"

# Reversal: numbering in descending order swaps 1<->5 and 2<->4; the setting turns it on.
fresh 5
v settings set Rename OrderChains 1
v rename --search '*' --replace '?' --start 1 --sort name --descending --on-conflict ask --yes \
    "$work/d" >"$work/out" || bad "reversal exit: $(cat "$work/out")"
expect_text "reversal" "1:5 2:4 3:3 4:2 5:1 " "$(contents)"
[ -z "$(ls -A "$work/d" | grep '^\.vexmoor-')" ] || bad "a temporary name is left"
iconv -f UTF-16LE -t UTF-8 "$home/Rename.log" | grep -q "/\.vexmoor-" || bad "the step aside is not logged"
v undo --yes >/dev/null || bad "undo of the reversal"
expect_text "undo of the reversal" "1:1 2:2 3:3 4:4 5:5 " "$(contents)"
v settings unset Rename OrderChains

# 20,000 rows shifted by one, ordered, killed mid-run: check-log reports it, undo restores.
rm -rf "$work/d"
mkdir -p "$work/d"
(cd "$work/d" && seq -f 'f%05.0f' 0 19999 | xargs touch)
"$cli" --home "$home" rename --search 'f*' --replace 'f?????' --start 1 --order-chains --yes \
    --quiet "$work/d" </dev/null >/dev/null 2>&1 &
pid=$!
killed=0
for _ in $(seq 4000); do
    if [ "$(stat -c %s "$home/Rename.log" 2>/dev/null || echo 0)" -gt 200000 ]; then
        kill -KILL $pid 2>/dev/null && killed=1
        break
    fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.002
done
wait $pid 2>/dev/null
if [ $killed = 1 ]; then
    [ -e "$work/d/f00000" ] && [ -e "$work/d/f20000" ] || bad "kill did not land mid-run"
    v check-log >"$work/out"
    [ $? = 1 ] || bad "check-log after kill: $(cat "$work/out")"
    v undo --yes >/dev/null || bad "undo after kill"
    [ "$(ls "$work/d" | head -1)" = f00000 ] && [ "$(ls "$work/d" | tail -1)" = f19999 ] &&
        [ "$(ls "$work/d" | wc -l)" = 20000 ] || bad "undo after kill: $(ls "$work/d" | tail -2)"
else
    echo "SKIP: the 20,000-file run ended before it could be killed"
fi
exit $fail
