#!/usr/bin/env bash
# vexmoor-cli rename --recursive: objects below folders the search does not list follow their
# renamed or moved ancestors, in every mode, and undo restores the tree.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home"
v() { "$cli" --home "$home" "$@" </dev/null; }
tree() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' '); }
fresh() {
    rm -rf "$work/r" "$work/dest"
    mkdir -p "$work/r/a1/x/y" "$work/r/a1/b" "$work/dest"
    echo 2 >"$work/r/a1/x/a2"
    echo 3 >"$work/r/a1/x/y/a3"
    echo 4 >"$work/r/a1/b/a4"
}

# Renamed in place: x, y and b are not listed, their contents are.
fresh
before=$(tree "$work/r")
v rename --yes --search 'a*' --replace 'b\1' --recursive --targets both "$work/r" >"$work/out"
[ $? = 0 ] || bad "rename below unlisted folders: $(cat "$work/out")"
expect_text "tree after rename below unlisted folders" \
    "./b1 ./b1/b ./b1/b/b4 ./b1/x ./b1/x/b2 ./b1/x/y ./b1/x/y/b3 " "$(tree "$work/r")"
[ "$(cat "$work/r/b1/x/y/b3")" = 3 ] || bad "content below unlisted folders"
v undo --yes >/dev/null || bad "undo exit"
expect_text "undo below unlisted folders" "$before" "$(tree "$work/r")"

# Moved with the folder structure kept: the unlisted folders are made at the destination.
fresh
v rename --yes --search 'a*' --replace 'b\1' --recursive --targets both --mode move \
    --dest "$work/dest" --subfolders "$work/r" >"$work/out"
[ $? = 0 ] || bad "move with subfolders: $(cat "$work/out")"
expect_text "destination after move with subfolders" \
    "./b1 ./b1/b ./b1/b/b4 ./b1/x ./b1/x/b2 ./b1/x/y ./b1/x/y/b3 " "$(tree "$work/dest")"
v undo --yes >/dev/null || bad "undo of move exit"
expect_text "undo of move with subfolders" "$before" "$(tree "$work/r")"

# Copied without the structure: every listed object lands in the destination itself.
fresh
v rename --yes --search 'a*' --replace 'b\1' --recursive --targets both --mode copy \
    --dest "$work/dest" "$work/r" >"$work/out"
[ $? = 0 ] || bad "copy: $(cat "$work/out")"
expect_text "destination after copy" "./b1 ./b2 ./b3 ./b4 " "$(tree "$work/dest")"
expect_text "copy leaves the source" "$before" "$(tree "$work/r")"
exit $fail
