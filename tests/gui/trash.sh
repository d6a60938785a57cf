#!/usr/bin/env bash
# Move to Trash from the list's menu: a right click on a row, the menu's "Move to Trash", OK.
# The object goes to the user's trash with its .trashinfo, its row leaves the list, the other
# file stays.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$folder"
echo a >"$folder/a.txt"
echo b >"$folder/b.txt"
trash=$HOME/.local/share/Trash

start_window --home "$home" "$folder"
xdotool windowmove "$main" 0 0
xdotool windowsize "$main" 1200 400
sleep 1
focus "$main"
# The first row sits below the menu bar, the tool bars and the list header.
xdotool mousemove 550 104 click 1
sleep 0.3
xdotool click 3
sleep 0.5
shot trash-menu
# The fourth item, "Move to Trash", below the click.
xdotool mousemove 620 180 click 1
answer 'to the Trash\?' trash-question Return
sleep 0.5
xdotool mousemove 1270 790
shot trash-done
left=$(ls "$folder")
gone=$(ls "$trash/files" 2>/dev/null)
[ "$(wc -w <<<"$left")" = 1 ] || bad "the folder holds '$left' instead of one file"
[ "$(wc -w <<<"$gone")" = 1 ] || bad "the trash holds '$gone' instead of one file"
if [ -n "$gone" ]; then
    grep -q "^Path=$folder/$gone\$" "$trash/info/$gone.trashinfo" ||
        bad "the .trashinfo does not name where $gone came from"
fi
[ -z "$(dialogs)" ] || bad "a dialog stayed open: $(dialogs)"
stop_window
exit $fail
