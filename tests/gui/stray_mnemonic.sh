#!/usr/bin/env bash
# Alt+U while Undo is disabled (no run yet) and Alt+J of no control: neither letter may land in
# the focused Replace box, and nothing on disk moves.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo alpha >"$folder/alpha.txt"

start_window --home "$home" "$folder"
xdotool key --clearmodifiers alt+a
sleep 1 # a mnemonic clicks the box a moment later
xdotool key --clearmodifiers alt+p
xdotool type --delay 30 'b'
xdotool key --clearmodifiers alt+u alt+j
xdotool type --delay 30 'c'
sleep 0.5
xdotool key --clearmodifiers ctrl+a ctrl+c
sleep 0.3
replace=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
[ "$replace" = bc ] || bad "the Replace box holds '$replace' instead of 'bc'"
[ -z "$(dialogs)" ] || bad "a dialog opened: $(dialogs)"
[ "$(ls "$folder")" = alpha.txt ] || bad "the folder changed: $(ls "$folder")"
shot stray-mnemonic
stop_window
exit $fail
