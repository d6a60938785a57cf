#!/usr/bin/env bash
# The window program without a display: help and version answered, otherwise a clear message.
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
headless() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM VEXMOOR_HOME="$tmp/home" "$@"; }

headless "$gui" --help >"$tmp/out" 2>&1
expect_text "--help without a display exits 0" 0 "$?"
grep -q -- '--home' "$tmp/out" || bad "--help text: $(cat "$tmp/out")"
headless "$gui" --version >"$tmp/out" 2>&1
expect_text "--version without a display exits 0" 0 "$?"
grep -q '[0-9]\.[0-9]' "$tmp/out" || bad "--version text: $(cat "$tmp/out")"
headless "$gui" >"$tmp/out" 2>&1
expect_text "start without a display exits 1" 1 "$?"
grep -q 'vexmoor-cli' "$tmp/out" || bad "no-display message names vexmoor-cli: $(cat "$tmp/out")"
[ ! -e "$tmp/home" ] || bad "a start without a display wrote settings"
# A named display that nobody serves (a stale DISPLAY) ends the same way, without Qt's abort.
headless env DISPLAY=:4711 QT_QPA_PLATFORM=xcb "$gui" >"$tmp/out" 2>&1
expect_text "start on a display nobody serves exits 1" 1 "$?"
grep -q 'vexmoor-cli' "$tmp/out" || bad "unreachable-display message names vexmoor-cli: $(cat "$tmp/out")"
exit $fail
