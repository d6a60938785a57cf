#!/usr/bin/env bash
# A cut-looking log that another Vexmoor holds (its run is going on) is not offered for undo
# at start, and Ctrl+Z says the operation is in use and moves nothing; once the holder has
# ended, Ctrl+Z undoes the run as usual.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo one >"$folder/one.txt"
"$cli" --home "$home" rename --search 'one.txt' --replace 'uno.txt' --yes "$folder" </dev/null \
    >"$work/cli.log" 2>&1 || bad "vexmoor-cli rename failed: $(cat "$work/cli.log")"
# A run going on has written its records but not yet the completion line (UTF-16LE, last).
log=$home/Rename.log
printf 'Rename Completed Successfully!' | iconv -f UTF-8 -t UTF-16LE >"$work/done"
size=$(wc -c <"$work/done")
if tail -c "$size" "$log" | cmp -s - "$work/done"; then
    truncate -s "-$size" "$log"
else
    bad "the log does not end with its completion line"
fi
cp "$log" "$work/log.before"

# The other Vexmoor: this script holds the log's lock as a running run does.
exec 9>"$log.lock"
flock -n 9 || bad "cannot take the log's lock"

start_window --home "$home" "$folder" 9>&-
# The check runs once the page shows; a message would be up well within this.
sleep 3
[ -z "$(dialogs)" ] && shot locked-log-start-quiet || {
    bad "a message at start about a run going on"
    answer 'abnormal terminated' locked-log-start Escape
}

focus "$main"
xdotool key --clearmodifiers ctrl+Tab
xdotool key --clearmodifiers ctrl+z
answer 'Another Vexmoor is running this operation' locked-log-undo-refused Return
[ -f "$folder/uno.txt" ] && [ ! -e "$folder/one.txt" ] || bad "moved while held: $(ls "$folder")"
cmp -s "$log" "$work/log.before" || bad "the held log was changed"

flock -u 9
exec 9>&-
focus "$main"
xdotool key --clearmodifiers ctrl+Tab
xdotool key --clearmodifiers ctrl+z
answer 'Undo this operation' locked-log-undo-confirmation Return
restored() { [ -f "$folder/one.txt" ] && [ ! -e "$folder/uno.txt" ]; }
wait_for 60 restored || bad "not undone once free: $(ls "$folder")"
answer 'Undo Completed' "" Return
[ "$(cat "$folder/one.txt" 2>/dev/null)" = one ] || bad "one.txt lost its content"
shot locked-log-undone
stop_window
exit $fail
