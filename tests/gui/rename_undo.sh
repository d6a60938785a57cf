#!/usr/bin/env bash
# The road of one rename by keyboard in a real window: Alt+S and Alt+P to type, Alt+R and
# Return to run, then Ctrl+Z and Return to take it back; the disk is checked after each.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo alpha >"$folder/alpha.txt"
echo other >"$folder/other.txt"

start_window --home "$home" "$folder"
# The page opens on its typical operations; Alt+A shows the search and replace texts.
xdotool key --clearmodifiers alt+a
sleep 1 # a mnemonic clicks the box a moment later
xdotool key --clearmodifiers alt+s
xdotool type --delay 30 'alpha.txt'
xdotool key --clearmodifiers alt+p
xdotool type --delay 30 'beta.txt'
xdotool key --clearmodifiers alt+r
answer 'object' rename-confirmation Return
renamed() { [ -f "$folder/beta.txt" ] && [ ! -e "$folder/alpha.txt" ]; }
wait_for 60 renamed || bad "not renamed: $(ls "$folder")"
[ "$(cat "$folder/beta.txt" 2>/dev/null)" = alpha ] || bad "beta.txt does not hold alpha's content"
[ "$(cat "$folder/other.txt")" = other ] || bad "other.txt was touched"
wait_for 30 no_dialogs || bad "a dialog stayed after the run: $(dialogs)"
[ -f "$home/Rename.log" ] || bad "no undo log after the run"
shot rename-done

# Ctrl+Z in the Replace box undoes typing: the frame's Undo is asked from the folder tree.
focus "$main"
xdotool key --clearmodifiers ctrl+Tab
xdotool key --clearmodifiers ctrl+z
answer 'Undo this operation' undo-confirmation Return
restored() { [ -f "$folder/alpha.txt" ] && [ ! -e "$folder/beta.txt" ]; }
wait_for 60 restored || bad "not undone: $(ls "$folder")"
answer 'Undo Completed' undo-completed Return
[ "$(cat "$folder/alpha.txt" 2>/dev/null)" = alpha ] || bad "alpha.txt lost its content"
[ ! -e "$home/Rename.log" ] || bad "the log stayed after a complete undo"
shot undo-done
stop_window
exit $fail
