#!/usr/bin/env bash
# A rename through the typical operations by keyboard: the tree takes an operation, its
# parameter is typed, Alt+R runs it; then Alt+A shows the generated texts and back again.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo one >"$folder/one.txt"
echo two >"$folder/two.txt"

start_window --home "$home" "$folder"
# The box takes the focus with Alt+A twice (on, then off again); Tab reaches the tree.
xdotool key --clearmodifiers alt+a
sleep 1 # a mnemonic clicks the box a moment later
xdotool key --clearmodifiers alt+a
sleep 1
xdotool key --clearmodifiers Tab
# The first heading, then its first operation: "String at start".
xdotool key --clearmodifiers Home
xdotool key --clearmodifiers Down
sleep 0.5
xdotool key --clearmodifiers alt+s
xdotool type --delay 30 'new-'
sleep 1
shot typical-preview
xdotool key --clearmodifiers alt+r
answer 'object' typical-confirmation Return
renamed() { [ -f "$folder/new-one.txt" ] && [ -f "$folder/new-two.txt" ]; }
wait_for 60 renamed || bad "not renamed: $(ls "$folder")"
[ "$(cat "$folder/new-one.txt" 2>/dev/null)" = one ] || bad "new-one.txt does not hold one's content"
wait_for 30 no_dialogs || bad "a dialog stayed after the run: $(dialogs)"
shot typical-done
stop_window
# The settings file is UTF-16.
settings() { iconv -f UTF-16 -t UTF-8 "$home/Vexmoor.ini" | tr -d '\r'; }
settings | grep -qx 'SelectedItem=101' || bad "the chosen operation was not stored"

# A window that ends without closing leaves no operation chosen for the next start.
start_window --home "$home" "$folder"
kill -KILL "$gui_pid"
wait "$gui_pid" 2>/dev/null
gui_pid=
start_window --home "$home" "$folder"
stop_window
settings | grep -qx 'SelectedItem=0' ||
    bad "the operation stayed chosen after an abnormal end: $(settings | grep SelectedItem)"
exit $fail
