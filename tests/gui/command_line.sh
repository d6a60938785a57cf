#!/usr/bin/env bash
# View > Command Line by keyboard: Ctrl+Shift+L shows the commands of the page, Ctrl+Shift+C
# copies the preview command, and that line, run by the shell, lists the names the page shows.
set -u
source "${BASH_SOURCE[0]%/*}/lib/xwindow.bash"
start_display

home=$work/home
folder="$work/it's a folder"
mkdir -p "$home" "$folder"
echo a >"$folder/a b.txt"
echo b >"$folder/b'c.txt"
echo c >"$folder/keep.jpg"

start_window --home "$home" "$folder"
xdotool key --clearmodifiers alt+a
sleep 1 # a mnemonic clicks the box a moment later
xdotool key --clearmodifiers alt+s
xdotool type --delay 30 '*.txt'
xdotool key --clearmodifiers alt+p
xdotool type --delay 30 'new_???.txt'
sleep 0.5
xdotool key --clearmodifiers ctrl+shift+l
sleep 1
shot command-line-view

copied=
copy_line() {
    xdotool key --clearmodifiers ctrl+shift+c
    sleep 0.3
    copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null)
    [[ $copied == vexmoor-cli* ]]
}
wait_for 30 copy_line || bad "Ctrl+Shift+C copied no command: '$copied'"
case $copied in
*"--replace 'new_???.txt'"*) ;;
*) bad "the copied command lacks the replace text: $copied" ;;
esac
line=${copied/#vexmoor-cli/\"\$cli\"}
# The rows come in the order found: compare them sorted.
listed=$(cli=$cli bash -c "${line/ preview / preview --format tsv }" 2>"$work/cli.err" | sort)
expected=$(printf 'a b.txt\tnew_000.txt\t%s\nb'"'"'c.txt\tnew_001.txt\t%s' "$folder" "$folder")
[ "$listed" = "$expected" ] || bad "the copied command lists
$listed
instead of
$expected
($(cat "$work/cli.err"))"
[ -f "$folder/a b.txt" ] || bad "a preview changed the folder"
stop_window
exit $fail
