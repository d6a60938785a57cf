#!/usr/bin/env bash
# Two windows at once, each ended with SIGTERM: each writes what a close writes; the flag of a
# running window stays up until the last one has gone.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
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

# A signal while the start's question is open ends the program without answering it: the cut
# run is not undone, and its records stay for a later Undo.
"$cli" --home "$home" rename --search 'a.txt' --replace 'b.txt' --yes "$folder" </dev/null \
    >/dev/null 2>&1 || bad "vexmoor-cli rename failed"
printf 'Rename Completed Successfully!' | iconv -f UTF-8 -t UTF-16LE >"$work/done"
truncate -s "-$(wc -c <"$work/done")" "$home/Rename.log"
cp "$home/Rename.log" "$work/cut.log"
start_window --home "$home" "$folder"
has_dialog() { [ -n "$(dialogs)" ]; }
wait_for 60 has_dialog || bad "no question at start"
shot shutdown-question-open
pid=$gui_pid
kill -TERM "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 30 ended || bad "SIGTERM with a question open did not end the program"
wait "$pid"
gui_pid=
[ -f "$folder/b.txt" ] && [ ! -e "$folder/a.txt" ] || bad "the unanswered undo ran: $(ls "$folder")"
cmp -s -n "$(wc -c <"$work/cut.log")" "$home/Rename.log" "$work/cut.log" ||
    bad "the records of the cut run changed"
exit $fail
