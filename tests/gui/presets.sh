#!/usr/bin/env bash
# Presets by keyboard: the current search and replace are added under a name typed in the
# dialog, stored, then chosen from the menu again after the texts were changed.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo one >"$folder/one.txt"

settings() { iconv -f UTF-16 -t UTF-8 "$home/Vexmoor.ini" | tr -d '\r'; }

start_window --home "$home" "$folder"
xdotool key --clearmodifiers alt+a
sleep 1 # a mnemonic clicks the box a moment later
xdotool key --clearmodifiers alt+s
xdotool type --delay 30 'one.txt'
xdotool key --clearmodifiers alt+p
xdotool type --delay 30 'uno.txt'
# Tab from Replace reaches the Preset button; Space opens its menu, A adds.
xdotool key --clearmodifiers Tab space
sleep 1
shot preset-menu
xdotool key --clearmodifiers a
dialog_up() { [ -n "$(dialogs)" ]; }
wait_for 30 dialog_up || bad "no preset dialog"
sleep 1 # the new row's name opens for editing
xdotool type --delay 30 'Uno'
# Return takes the name and opens the next row's; Escape leaves that one as it was.
xdotool key --clearmodifiers Return
sleep 0.5
xdotool key --clearmodifiers Escape
sleep 0.5
shot preset-dialog
xdotool key --clearmodifiers Return
wait_for 30 no_dialogs || bad "the dialog stayed after Save && Close"
stored() { settings | grep -qx "$(printf 'Preset=0\t\tone.txt\tuno.txt\tUno')"; }
wait_for 10 stored || bad "the preset was not stored: $(settings | grep '^Preset=')"

# Other texts, then the preset again: it comes last in the menu, above the separator.
focus "$main" # no window manager gives the focus back
xdotool key --clearmodifiers alt+p
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 'other.txt'
xdotool key --clearmodifiers Tab space
sleep 1
count=$(settings | grep -c '^Preset=')
for _ in $(seq "$count"); do xdotool key --clearmodifiers Down; done
xdotool key --clearmodifiers Return
sleep 1
xdotool key --clearmodifiers alt+r
answer 'object' "" Return
renamed() { [ -f "$folder/uno.txt" ] && [ ! -e "$folder/one.txt" ]; }
wait_for 60 renamed || bad "the preset was not applied: $(ls "$folder")"
shot preset-applied
stop_window
exit $fail
