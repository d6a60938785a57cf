#!/usr/bin/env bash
# The frame's commands by keyboard: View > Specify File and back, View > Status Bar and Tool Bar
# (kept for the next start), Reset Window Layout, Help > About, Ctrl+A and Del in folder mode
# (nothing leaves the list or the disk), and Alt+F4 ending the program.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo alpha >"$folder/alpha.txt"
echo beta >"$folder/beta.txt"

# The value of key $2 in section $1 of the settings file.
setting() {
    iconv -f UTF-16 -t UTF-8 "$home/Vexmoor.ini" | tr -d '\r' |
        awk -v section="[$1]" -v key="$2=" '
            /^\[/ { inside = ($0 == section) }
            inside && index($0, key) == 1 { print substr($0, length(key) + 1) }'
}

# Opens menu Alt+$1 and chooses its item $2, as a user would.
choose() {
    xdotool key --clearmodifiers "alt+$1"
    sleep 0.5
    xdotool key --clearmodifiers "$2"
    sleep 0.7
}

ended() { ! kill -0 "$gui_pid" 2>/dev/null; }

start_window --home "$home" "$folder"
xdotool mousemove --window "$main" 600 400 click 1
mousemove_away() { xdotool mousemove 1270 790; }
mousemove_away
sleep 1

choose v i # Specify File
shot frame-specify-file
choose v d # Specify Folder
choose v s # Status Bar off
choose v t # Tool Bar off
shot frame-bars-hidden

choose h a # About
about=$(xdotool search --all --onlyvisible --pid "$gui_pid" --name '^About Vexmoor$' 2>/dev/null | head -n1)
if [ -n "$about" ]; then
    shot frame-about
    focus "$about"
    xdotool key --clearmodifiers Escape
    wait_for 30 gone "$about" || bad "the about box stayed after Escape"
else
    bad "Help > About showed no about box: $(dialogs)"
fi
focus "$main"

# Folder mode: Delete from List is disabled, the found rows stay.
xdotool key --clearmodifiers ctrl+a Delete
sleep 0.5
[ "$(ls "$folder" | tr '\n' ' ')" = "alpha.txt beta.txt " ] || bad "the folder changed: $(ls "$folder")"
[ -z "$(dialogs)" ] || bad "a dialog opened: $(dialogs)"

xdotool key --clearmodifiers alt+F4
wait_for 30 ended || bad "Alt+F4 did not end the program"
wait "$gui_pid" 2>/dev/null
gui_pid=
[ "$(setting BarState StatusBar)" = 0 ] || bad "the hidden status bar was not kept: '$(setting BarState StatusBar)'"
[ "$(setting Vexmoor Specify)" = 1 ] || bad "Specify Folder was not kept: '$(setting Vexmoor Specify)'"
# File mode hid the folder tree for a while only.
[ "$(setting MainFrame ShowShellFolderBar)" = 1 ] || bad "the folder tree did not come back with Specify Folder"

# The next start has the bars as they were left; Reset Window Layout brings them back.
start_window --home "$home" "$folder"
xdotool mousemove --window "$main" 600 400 click 1
mousemove_away
sleep 1
shot frame-restarted-without-bars
choose v l # Reset Window Layout
shot frame-reset-layout
xdotool key --clearmodifiers alt+F4
wait_for 30 ended || bad "Alt+F4 did not end the program"
wait "$gui_pid" 2>/dev/null
gui_pid=
[ "$(setting BarState StatusBar)" = 1 ] || bad "Reset Window Layout left the status bar hidden"
exit $fail
