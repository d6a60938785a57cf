#!/usr/bin/env bash
# A start that finds the page's log without its completion line says the last run was cut
# short and offers its undo; confirming restores the names.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo one >"$folder/one.txt"
echo two >"$folder/two.txt"
"$cli" --home "$home" rename --search 'one.txt' --replace 'uno.txt' --yes "$folder" </dev/null \
    >"$work/cli.log" 2>&1 || bad "vexmoor-cli rename failed: $(cat "$work/cli.log")"
[ -f "$folder/uno.txt" ] || bad "vexmoor-cli did not rename: $(ls "$folder")"
# A run cut short has written its records but not the completion line (UTF-16LE, last).
log=$home/Rename.log
printf 'Rename Completed Successfully!' | iconv -f UTF-8 -t UTF-16LE >"$work/done"
size=$(wc -c <"$work/done")
if tail -c "$size" "$log" | cmp -s - "$work/done"; then
    truncate -s "-$size" "$log"
else
    bad "the log does not end with its completion line"
fi
"$cli" --home "$home" check-log >/dev/null 2>&1 && bad "check-log does not see the cut log"

start_window --home "$home" "$folder"
answer 'abnormal terminated' interrupted-log Return
grep -qF "$log" <<<"$text" || bad "the message does not name the log: $text"
answer 'Undo this operation' interrupted-undo-confirmation Return
restored() { [ -f "$folder/one.txt" ] && [ ! -e "$folder/uno.txt" ]; }
wait_for 60 restored || bad "not undone: $(ls "$folder")"
answer 'Undo Completed' "" Return
[ "$(cat "$folder/one.txt" 2>/dev/null)" = one ] || bad "one.txt lost its content"
[ "$(cat "$folder/two.txt")" = two ] || bad "two.txt was touched"
shot interrupted-undone
stop_window
exit $fail
