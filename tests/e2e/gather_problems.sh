#!/usr/bin/env bash
# vexmoor-cli preview and rename name every object they had to leave out (a regular expression
# that gives up on a name, a folder that cannot be read) on stderr and exit 1; rename still
# carries out the rows that are fine.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
home=$work/home
mkdir -p "$home"
many=$(printf 'a%.0s' $(seq 200))

# A pattern that backtracks beyond the matcher's limit on one name.
mkdir -p "$work/r"
touch "$work/r/ab" "$work/r/$many"
regexp=(--method regexp --search '(a+)+b' --replace X)
"$cli" --home "$home" preview "${regexp[@]}" --format tsv "$work/r" >"$work/out" 2>"$work/err"
[ $? = 1 ] || bad "preview exit when the expression gives up"
expect_text "preview lists the other names" "$(printf 'ab\tX\t%s' "$work/r")" "$(cat "$work/out")"
grep -q "^vexmoor-cli preview: $work/r/$many: .*gave up" "$work/err" || bad "preview stderr: $(cat "$work/err")"
"$cli" --home "$home" rename --yes "${regexp[@]}" "$work/r" </dev/null >"$work/out" 2>"$work/err"
[ $? = 1 ] || bad "rename exit when the expression gives up"
grep -q "^vexmoor-cli rename: $work/r/$many: .*gave up" "$work/err" || bad "rename stderr: $(cat "$work/err")"
[ -e "$work/r/X" ] && [ -e "$work/r/$many" ] || bad "rename of the other rows: $(ls "$work/r")"

# A folder that cannot be read. Permissions do not stop the superuser, so the commands then
# run as nobody.
as_user=()
if [ "$(id -u)" = 0 ]; then
    if setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
        as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    else
        echo "SKIP: cannot run as another user here"
        exit $fail
    fi
fi
home=$work/home2
mkdir -p "$home" "$work/u/locked" "$work/u/open"
touch "$work/u/locked/x" "$work/u/open/y" "$work/u/z"
chmod 777 "$work/u" "$work/u/open" "$home"
chmod 000 "$work/u/locked"
"${as_user[@]}" "$cli" --home "$home" preview --recursive --format tsv "$work/u" >"$work/out" 2>"$work/err"
[ $? = 1 ] || bad "preview exit with an unreadable folder"
expect_text "preview lists the readable folders" "y z" "$(cut -f1 "$work/out" | tr '\n' ' ' | sed 's/ $//')"
grep -q "^vexmoor-cli preview: $work/u/locked: cannot read the folder: Permission denied$" "$work/err" \
    || bad "preview stderr: $(cat "$work/err")"
"${as_user[@]}" "$cli" --home "$home" rename --yes --recursive --replace 'n\t' "$work/u" </dev/null \
    >"$work/out" 2>"$work/err"
[ $? = 1 ] || bad "rename exit with an unreadable folder"
grep -q "^vexmoor-cli rename: $work/u/locked: cannot read the folder" "$work/err" \
    || bad "rename stderr: $(cat "$work/err")"
grep -q '^2 done, 0 unchanged, 0 skipped, 0 failed$' "$work/out" || bad "rename summary: $(cat "$work/out")"
[ -e "$work/u/open/ny" ] && [ -e "$work/u/nz" ] || bad "rename of the readable rows: $(ls -R "$work/u")"
exit $fail
