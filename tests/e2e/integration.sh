#!/usr/bin/env bash
# vexmoor-cli integration: the file-manager entries under $XDG_DATA_HOME, the pinned folder
# opener, the Lexal seam, and the failures that must leave nothing half-written.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# A copy of the CLI with a stand-in `vexmoor` beside it, and tools that tell what they got.
mkdir -p "$tmp/bin" "$tmp/tools" "$tmp/lone"
cp "$cli" "$tmp/bin/vexmoor-cli"
cp "$cli" "$tmp/lone/vexmoor-cli"
printf '#!/bin/sh\n' >"$tmp/bin/vexmoor"
chmod +x "$tmp/bin/vexmoor"
printf '#!/bin/sh\necho org.example.Files.desktop\n' >"$tmp/tools/xdg-mime"
chmod +x "$tmp/tools/xdg-mime"
export XDG_DATA_HOME=$tmp/data XDG_CONFIG_HOME=$tmp/config PATH=$tmp/tools:$PATH
v() { "$tmp/bin/vexmoor-cli" --home "$tmp/home" integration "$@"; }

none='{"folderMenu": false, "sendTo": {"Attribute": false, "Rename": false, "TagRename": false}, "lexal": false}'
expect_text "nothing at first" "$none" "$(v status --format json)"
expect_text "install the folder menu and two Send To entries" \
    '{"folderMenu": true, "sendTo": {"Attribute": true, "Rename": true, "TagRename": false}, "lexal": false}' \
    "$(v install --folder-menu --send-to rename,Attribute --format json 2>&1)"
entry=$XDG_DATA_HOME/applications/vexmoor-folder.desktop
grep -qx "Exec=$tmp/bin/vexmoor %f" "$entry" || bad "folder entry Exec: $(grep Exec "$entry")"
grep -qx 'NoDisplay=true' "$entry" || bad "the folder entry is shown in menus"
[ -x "$XDG_DATA_HOME/kio/servicemenus/vexmoor-folder.desktop" ] || bad "service menu not executable"
grep -qx 'Name=Vexmoor (Rename)' "$XDG_DATA_HOME/Thunar/sendto/vexmoor-rename.desktop" ||
    bad "Send To entry name"
grep -qx "Exec=$tmp/bin/vexmoor /Attribute %F" "$XDG_DATA_HOME/Thunar/sendto/vexmoor-attribute.desktop" ||
    bad "Send To entry Exec"
for f in "$entry" "$XDG_DATA_HOME"/Thunar/sendto/*.desktop; do
    out=$(desktop-file-validate "$f" 2>&1) || bad "desktop-file-validate $f: $out"
done
grep -qx 'inode/directory=org.example.Files.desktop;' "$XDG_CONFIG_HOME/mimeapps.list" ||
    bad "the folder opener was not pinned"

# Only our files go; someone else's file of the same name stays.
printf '#!/bin/sh\necho theirs\n' >"$XDG_DATA_HOME/nautilus/scripts/Vexmoor (TagRename)"
check "installing over a file that is not ours" 1 v install --send-to TagRename
grep -q theirs "$XDG_DATA_HOME/nautilus/scripts/Vexmoor (TagRename)" || bad "their file was replaced"
check "remove" 0 v remove --folder-menu --send-to Rename,Attribute
[ ! -e "$entry" ] || bad "the folder entry stayed"
[ -z "$(ls "$XDG_DATA_HOME/Thunar/sendto")" ] || bad "Send To entries stayed"
[ -e "$XDG_DATA_HOME/nautilus/scripts/Vexmoor (TagRename)" ] || bad "their file was removed"

# Failures change nothing and name the reason.
check "Lexal is not installed" 1 v install --lexal --folder-menu
[ ! -e "$entry" ] || bad "a failed request wrote the folder entry"
err=$("$tmp/lone/vexmoor-cli" --home "$tmp/home" integration install --folder-menu 2>&1)
[ $? -eq 1 ] || bad "no vexmoor beside the CLI: not exit 1"
case $err in *"$tmp/lone/vexmoor"*) ;; *) bad "no vexmoor beside the CLI: path not named: $err" ;; esac
[ ! -e "$entry" ] || bad "an entry was written without the program"
rm -rf "$XDG_DATA_HOME"
printf 'x' >"$XDG_DATA_HOME"
check "a file in place of the data folder" 1 v install --send-to Rename
check "an unknown page" 2 v install --send-to Photos
check "no item" 2 v install
check "status takes no items" 2 v status --lexal
check "an unknown scope" 2 v install --folder-menu --scope world
if [ "$(id -u)" != 0 ]; then
    check "the system scope without root" 2 v install --folder-menu --scope system
fi

exit $fail
