#!/usr/bin/env bash
# Rows dragged from one window into another: the target gets copies under the new names from
# the first window's own Temp folder, the listed files stay; a new name that leads out of
# Temp refuses the drag and says so, and nothing outside is written.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder=$work/folder
mkdir -p "$home" "$work/home2" "$work/folder2" "$work/Documents"
mkdir -p "$folder"
echo a >"$folder/a.txt"
echo b >"$folder/b.txt"
echo report >"$work/Documents/report.odt"

# The drop target: a second window, below the first.
start_window --home "$work/home2" "$work/folder2"
target_pid=$gui_pid
target=$main
"$gui" --home "$home" "$folder" >"$work/gui.log" 2>&1 &
gui_pid=$!
# Two windows of one title: the new one is the one that is not the target.
other_window() {
    main=$(xdotool search --onlyvisible --name '^Vexmoor$' 2>/dev/null | grep -vx "$target" | head -n1)
    [ -n "$main" ]
}
wait_for 120 other_window || { bad "the second window did not appear"; exit 1; }
sleep 1
# Its list shows below the first window's bottom edge.
xdotool windowmove "$target" 0 420
sleep 0.5
xdotool windowmove "$main" 0 0
# The first window ends above the second one's list: the drop lands there, not on itself.
xdotool windowsize "$main" 1200 400
sleep 0.5
focus "$main"
sleep 0.5
shot drag-out-start

# The page opens on its typical operations; Alt+A shows the search and replace texts.
xdotool key --clearmodifiers alt+a
sleep 1 # a mnemonic clicks the box a moment later
xdotool key --clearmodifiers alt+s
xdotool type --delay 30 '*.txt'
xdotool key --clearmodifiers alt+p
xdotool type --delay 30 'copy_\0'
sleep 1

# Drags the first row of the first window onto the second window's list.
# (The first row sits below the menu bar, the tool bars and the list header.)
drag_first_row() {
    xdotool mousemove 550 104 click 1
    sleep 0.3
    xdotool mousedown 1
    local i
    for i in $(seq 1 20); do
        xdotool mousemove $((550 + i * 10)) $((104 + i * 32))
        sleep 0.05
    done
    xdotool mousemove 760 720
    sleep 0.5
    xdotool mouseup 1
}

drag_first_row
copy() { find "$home/Temp" -name copy_a.txt 2>/dev/null | grep -q .; }
wait_for 30 copy || bad "no copy under the new name in Temp: $(find "$home" | head)"
[ "$(cat "$(find "$home/Temp" -name copy_a.txt | head -n1)" 2>/dev/null)" = a ] ||
    bad "the copy does not hold a's content"
[ "$(cat "$folder/a.txt")" = a ] && [ ! -e "$folder/copy_a.txt" ] || bad "the listed file was changed"
sleep 1
shot drag-out-copied

# A new name that climbs out of Temp onto the user's file.
focus "$main"
xdotool key --clearmodifiers alt+p ctrl+a
xdotool type --delay 30 '../../../Documents/report.odt'
sleep 1
drag_first_row
answer 'cannot be dragged out' drag-out-refused Return
[ "$(cat "$work/Documents/report.odt")" = report ] || bad "the user's file was overwritten"
[ "$(cat "$folder/a.txt")" = a ] || bad "the listed file was changed"

stop_window
gui_pid=$target_pid
stop_window
exit $fail
