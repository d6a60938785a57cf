#!/usr/bin/env bash
# The Option menu's Numbering dialog by keyboard: start 9, hexadecimal; the run numbers the
# names with it and the settings hold it before the window closes.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo a >"$folder/a.txt"
echo b >"$folder/b.txt"

start_window --home "$home" "$folder"
# The page opens on its typical operations; Alt+A shows the search and replace texts.
xdotool key --clearmodifiers alt+a
sleep 1 # a mnemonic clicks the box a moment later
xdotool key --clearmodifiers alt+s
xdotool type --delay 30 '*.txt'
xdotool key --clearmodifiers alt+p
xdotool type --delay 30 'IMG_???'
xdotool key --clearmodifiers alt+o
sleep 0.5
shot numbering-option-menu
xdotool key --clearmodifiers n
numbering=
dialog_shown() {
    local d
    numbering=
    for d in $(dialogs); do
        [ "$(xdotool getwindowname "$d" 2>/dev/null)" = Numbering ] && numbering=$d
    done
    [ -n "$numbering" ]
}
if wait_for 30 dialog_shown; then
    focus "$numbering"
    sleep 0.5 # a dialog just shown takes the keyboard a moment later
    xdotool key --clearmodifiers alt+s
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 30 '9'
    xdotool key --clearmodifiers alt+h
    sleep 0.3
    shot numbering-dialog
    xdotool key --clearmodifiers Return
    wait_for 30 gone "$numbering" || bad "the Numbering dialog stayed after Return"
else
    bad "no Numbering dialog after Alt+O, N"
fi
settings() { iconv -f UTF-16 -t UTF-8 "$home/Vexmoor.ini" 2>/dev/null || cat "$home/Vexmoor.ini"; }
stored() { settings | tr -d '\r' | grep -qx 'NumberingBase=9' && settings | tr -d '\r' | grep -qx 'NumberType=1'; }
wait_for 10 stored || bad "the numbering was not stored at once: $(settings | grep -a Number)"

focus "$main"
xdotool key --clearmodifiers alt+r
answer 'object' '' Return
renamed() { [ -f "$folder/IMG_009" ] && [ -f "$folder/IMG_00a" ]; }
wait_for 60 renamed || bad "not numbered from 9 in hexadecimal: $(ls "$folder")"
[ "$(cat "$folder/IMG_009" 2>/dev/null)" = a ] || bad "IMG_009 does not hold a's content"
shot numbering-done
stop_window
exit $fail
