#!/usr/bin/env bash
# vexmoor-cli settings: the main settings file, its encoding, usage errors, concurrent writers
# and the trace log switched by LogLevel at start-up.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
expect() { # description, expected output, command...
    local what=$1 want=$2
    shift 2
    local got
    got=$("$@" 2>&1)
    if [ "$got" != "$want" ]; then
        echo "FAIL: $what: got '$got', want '$want'"
        fail=1
    fi
}

home=$tmp/X
check "set creates the file" 0 "$cli" --home "$home" settings set A B c
[ "$(head -c 2 "$home/Vexmoor.ini" | od -An -tx1 | tr -d ' ')" = "fffe" ] ||
    { echo "FAIL: Vexmoor.ini does not start with FF FE"; fail=1; }
expect "get" "c" "$cli" --home "$home" settings get a B
expect "get without case" "c" "$cli" --home "$home" settings get A b
check "get missing key" 1 "$cli" --home "$home" settings get A nope
check "set empty value" 0 "$cli" --home "$home" settings set A E ""
expect "empty value is present" "" "$cli" --home "$home" settings get A E
expect "list" $'B=c\nE=' "$cli" --home "$home" settings list A
check "unset" 0 "$cli" --home "$home" settings unset A E
expect "list after unset" "B=c" "$cli" --home "$home" settings list A
expect "sections" $'A' "$cli" --home "$home" settings sections
VEXMOOR_HOME=$tmp/env "$cli" settings set S K v >/dev/null 2>&1
[ -f "$tmp/env/Vexmoor.ini" ] || { echo "FAIL: VEXMOOR_HOME not used"; fail=1; }

check "no action" 2 "$cli" --home "$home" settings
check "unknown action" 2 "$cli" --home "$home" settings frob
check "get without key" 2 "$cli" --home "$home" settings get A
check "set without value" 2 "$cli" --home "$home" settings set A B
check "set empty key" 2 "$cli" --home "$home" settings set A "" v
check "list too many" 2 "$cli" --home "$home" settings list A B
check "value with line break" 1 "$cli" --home "$home" settings set A B $'x\ny'
expect "value kept after refused write" "c" "$cli" --home "$home" settings get A B

# Two processes writing at once: no write is lost and the file stays whole.
conc=$tmp/conc
writer() {
    for i in $(seq 1 40); do "$cli" --home "$conc" settings set "W$1" "K$i" "$i" || exit 1; done
}
"$cli" --home "$conc" settings set Base K 1 >/dev/null
writer 1 & p1=$!
writer 2 & p2=$!
# A reader meanwhile always finds the whole file: never missing, never cut short.
while kill -0 $p1 2>/dev/null || kill -0 $p2 2>/dev/null; do
    [ "$("$cli" --home "$conc" settings get Base K)" = 1 ] || { echo "FAIL: reader saw a partial file"; fail=1; break; }
done
wait $p1 || { echo "FAIL: writer 1 failed"; fail=1; }
wait $p2 || { echo "FAIL: writer 2 failed"; fail=1; }
for w in 1 2; do
    n=$("$cli" --home "$conc" settings list "W$w" | wc -l)
    [ "$n" -eq 40 ] || { echo "FAIL: writer $w has $n of 40 keys"; fail=1; }
done
[ "$(head -c 2 "$conc/Vexmoor.ini" | od -An -tx1 | tr -d ' ')" = "fffe" ] ||
    { echo "FAIL: concurrent file lost its mark"; fail=1; }
ls -a "$conc" | grep -q '\.tmp$' && { echo "FAIL: temporary file left behind"; fail=1; }

# LogLevel at start-up: 0 keeps an old log, 5 starts an empty one, 3 writes DevInfo lines.
logs=$tmp/logs
"$cli" --home "$logs" settings set Vexmoor LogLevel 0 >/dev/null
echo "old" >"$logs/Trace.log"
"$cli" --home "$logs" settings get Vexmoor LogLevel >/dev/null
[ "$(cat "$logs/Trace.log")" = "old" ] || { echo "FAIL: level 0 touched Trace.log"; fail=1; }
"$cli" --home "$logs" settings set Vexmoor LogLevel 5 >/dev/null
"$cli" --home "$logs" settings get Vexmoor LogLevel >/dev/null
[ -f "$logs/Trace.log" ] && [ ! -s "$logs/Trace.log" ] ||
    { echo "FAIL: level 5 should leave an empty Trace.log"; fail=1; }
"$cli" --home "$logs" settings set Vexmoor LogLevel 3 >/dev/null
"$cli" --home "$logs" settings get Vexmoor LogLevel >/dev/null
grep -qP '^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}\t\d{6,}\tDevInfo\t[a-z]+\.cpp\(\d+\)\ti:\t' \
    "$logs/Trace.log" || { echo "FAIL: level 3 line format"; cat "$logs/Trace.log"; fail=1; }
exit $fail
