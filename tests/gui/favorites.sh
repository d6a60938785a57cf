#!/usr/bin/env bash
# The favorites menu by keyboard: Alt+E, A adds the current folder; a favorite stored by the
# CLI is opened with its number; the organise window deletes one with OK.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
first=$work/first
second=$work/second
mkdir -p "$home" "$first" "$second"
touch "$first/in-first.txt" "$second/in-second.txt"
"$cli" --home "$home" favorites add "$second" >/dev/null || bad "the CLI could not add a favorite"

favorites() { "$cli" --home "$home" favorites list --format tsv | cut -f2; }

start_window --home "$home" "$first"
xdotool key --clearmodifiers alt+e
sleep 0.5
shot favorites-menu
xdotool key --clearmodifiers a
added() { [ "$(favorites | head -n1)" = "$first" ]; }
wait_for 30 added || bad "the current folder was not added: $(favorites)"

# The second favorite now (the added one is first): its number opens it.
focus "$main"
xdotool key --clearmodifiers alt+e
sleep 0.5
xdotool key --clearmodifiers 2
sleep 1
shot favorites-opened

# Organize: the top entry is selected and deleted, OK stores the rest.
focus "$main"
xdotool key --clearmodifiers alt+e
sleep 0.5
xdotool key --clearmodifiers o
dialog_up() { [ -n "$(dialogs)" ]; }
wait_for 30 dialog_up || bad "no organise window"
focus "$(dialogs | head -n1)"
# The top entry is selected; Tab three times reaches Delete.
xdotool key --clearmodifiers Tab Tab Tab space
sleep 0.5
shot favorites-organize
xdotool key --clearmodifiers Return
wait_for 30 no_dialogs || bad "the organise window stayed after OK"
[ "$(favorites)" = "$second" ] || bad "the list after Delete and OK: $(favorites)"
stop_window
# The window keeps the folder it showed last: the favorite opened by its number.
current=$(iconv -f UTF-16 -t UTF-8 "$home/Vexmoor.ini" | tr -d '\r' | sed -n 's/^CurrentFolder=//p')
[ "$current" = "$second" ] || bad "the favorite was not opened: '$current'"
exit $fail
