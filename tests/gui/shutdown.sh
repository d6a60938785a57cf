#!/usr/bin/env bash
# Two windows at once, each ended with SIGTERM: each writes what a close writes; the flag of a
# running window stays up until the last one has gone.
set -u
source "$(dirname "$0")/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
: >"$folder/a.txt"
ini() { iconv -f UTF-16 -t UTF-8 "$home/Vexmoor.ini" 2>/dev/null | tr -d '\r'; }
error_abort() { ini | sed -n 's/^ErrorAbort=//p'; }

start_window --home "$home" "$folder"
first=$gui_pid
[ -e "$home/running/$first" ] || bad "no marker of the first window"
start_window --home "$home" "$folder"
second=$gui_pid
shot shutdown-two-windows
[ "$(error_abort)" = 1 ] || bad "ErrorAbort while running: $(error_abort)"

kill -TERM "$first"
wait "$first"
code=$?
[ "$code" = 0 ] || bad "SIGTERM: exit $code, want 0"
[ ! -e "$home/running/$first" ] || bad "the first window left its marker"
[ "$(error_abort)" = 1 ] || bad "the first window cleared ErrorAbort while the second runs"
ini | grep -q '^\[BarState\]' || bad "no bar state written on SIGTERM"
ini | grep -q '^WindowPos=' || bad "no window placement written on SIGTERM"

kill -HUP "$second"
wait "$second"
code=$?
gui_pid=
[ "$code" = 0 ] || bad "SIGHUP: exit $code, want 0"
[ "$(error_abort)" = 0 ] || bad "ErrorAbort after the last window: $(error_abort)"
[ -z "$(ls -A "$home/running")" ] || bad "markers left: $(ls -A "$home/running")"
[ ! -e "$home/Temp" ] || bad "Temp left: $(ls -A "$home/Temp")"
exit $fail
