#!/usr/bin/env bash
# "vexmoor /setting a b": the folder menu entry (a), then the Lexal registration (b), without a
# display and without writing settings; every user's entries as root, else the user's own.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
gui=$(dirname "$cli")/vexmoor
if [ ! -x "$gui" ]; then
    echo "SKIP: built without the window program"
    exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The system folder is redirected, so that a run as root never writes /usr/local.
headless() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VEXMOOR_HOME="$tmp/home" \
        XDG_DATA_HOME="$tmp/user" XDG_CONFIG_HOME="$tmp/config" \
        VEXMOOR_SYSTEM_DATA_HOME="$tmp/system" "$@"
}
if [ "$(id -u)" = 0 ]; then place=$tmp/system; else place=$tmp/user; fi
entry=$place/applications/vexmoor-folder.desktop

headless "$gui" /setting 1 0 >"$tmp/out" 2>&1
expect_text "/setting 1 0 exits 0" 0 "$?"
[ -f "$entry" ] || bad "no folder entry at $entry: $(cat "$tmp/out"; find "$tmp" -name '*.desktop')"
grep -qx "Exec=$gui %f" "$entry" 2>/dev/null || bad "the entry does not run this vexmoor"
[ -z "$(find "$tmp/home" -type f 2>/dev/null)" ] || bad "/setting wrote settings: $(find "$tmp/home" -type f)"

headless "$gui" /setting 0 0 >"$tmp/out" 2>&1
expect_text "/setting 0 0 exits 0" 0 "$?"
[ ! -e "$entry" ] || bad "the folder entry stayed after /setting 0 0"

headless "$gui" /setting 1 1 >"$tmp/out" 2>&1
expect_text "/setting with no Lexal library exits 1" 1 "$?"
grep -q 'Lexal library not installed' "$tmp/out" || bad "the reason is not given: $(cat "$tmp/out")"
[ -f "$entry" ] || bad "the folder entry, asked for first, was not made"

headless "$gui" /setting 2 0 >"$tmp/out" 2>&1
expect_text "/setting with a value other than 0 or 1 exits 2" 2 "$?"

rm -rf "$place"
printf 'x' >"$place"
headless "$gui" /setting 1 0 >"$tmp/out" 2>&1
expect_text "/setting with a file in place of the data folder exits 1" 1 "$?"
grep -q "$place" "$tmp/out" || bad "the failing path is not named: $(cat "$tmp/out")"
exit $fail
