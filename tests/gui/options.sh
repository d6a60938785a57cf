#!/usr/bin/env bash
# The Options window by keyboard: Alt+T, O opens it; Alt+C checks the folder menu entry and
# Return installs it (for this user, or for all as root); opened again, the box shows it installed.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
# Run as root the window changes every user's entries: that folder is redirected here.
export VEXMOOR_SYSTEM_DATA_HOME=$work/system
if [ "$(id -u)" = 0 ]; then
    entry=$VEXMOOR_SYSTEM_DATA_HOME/applications/vexmoor-folder.desktop
else
    entry=$HOME/.local/share/applications/vexmoor-folder.desktop
fi

open_options() {
    focus "$main"
    xdotool key --clearmodifiers alt+l
    sleep 0.5
    xdotool key --clearmodifiers o
    dialog_up() { [ -n "$(dialogs)" ]; }
    wait_for 30 dialog_up || bad "no Options window"
    options=$(dialogs | head -n1)
    focus "$options"
}

start_window --home "$home" "$folder"
open_options
xdotool key --clearmodifiers alt+c
sleep 1 # a mnemonic clicks the box a moment later
shot options-general
xdotool key --clearmodifiers Return
wait_for 30 no_dialogs || bad "the Options window stayed after OK"
[ -f "$entry" ] || bad "no folder menu entry at $entry"
grep -qx 'MimeType=inode/directory;' "$entry" 2>/dev/null || bad "the entry is not for folders"

# Opened again, the box shows the entry; Alt+C clears it and OK removes only ours.
open_options
shot options-again
xdotool key --clearmodifiers alt+c
sleep 1
xdotool key --clearmodifiers Return
wait_for 30 no_dialogs || bad "the Options window stayed after the second OK"
[ ! -e "$entry" ] || bad "the folder menu entry stayed after it was cleared"
stop_window
exit $fail
