#!/usr/bin/env bash
# vexmoor-cli rename with overwriting, and undo after a partial failure: a target that is the
# object itself (through a symbolic link or a bind mount) or another hard link of it, rows that
# share one new name, runs that change nothing, a folder deleted before the confirmation.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d /dev/shm/vexmoor-e2e.XXXXXX 2>/dev/null || mktemp -d)
bound=
cleanup() {
    [ -n "$bound" ] && umount "$bound" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
home=$work/home
mkdir -p "$home"
v() { "$cli" --home "$home" "$@" </dev/null; }
fresh() {
    rm -rf "$work/r"
    mkdir -p "$work/r/f"
    echo D >"$work/r/f/a"
}

# The destination reaches the source's own folder: through a link, or a bind mount.
mkdir -p "$work/bind"
if mount --bind "$work/bind" "$work/bind" 2>/dev/null && umount "$work/bind"; then
    canBind=1
else
    canBind=0
    echo "SKIP: no bind mounts here (the symbolic-link cases still run)"
fi
for how in link bind; do
    for mode in move copy shortcut hardlink; do
        fresh
        if [ $how = link ]; then
            ln -s f "$work/r/l"
        else
            [ $canBind = 1 ] || continue
            mkdir "$work/r/l"
            mount --bind "$work/r/f" "$work/r/l" && bound=$work/r/l
        fi
        v rename --yes --mode $mode --dest "$work/r/l" --on-conflict overwrite "$work/r/f" \
            >"$work/out" 2>&1
        [ $? = 1 ] || bad "$mode onto itself through a $how: exit"
        [ "$(cat "$work/r/f/a" 2>/dev/null)" = D ] && [ ! -L "$work/r/f/a" ] ||
            bad "$mode onto itself through a $how lost the source: $(cat "$work/out")"
        grep -q '^failed ' "$work/out" || bad "$mode through a $how not reported: $(cat "$work/out")"
        if [ -n "$bound" ]; then
            umount "$bound"
            bound=
        fi
    done
done
fresh
ln -s f "$work/r/l"
v rename --yes --files "$work/r/f/a" --search a --replace "$work/r/l/a" --on-conflict overwrite \
    >"$work/out" 2>&1
[ $? = 1 ] && [ "$(cat "$work/r/f/a")" = D ] || bad "rename onto itself: $(cat "$work/out")"

# Rows sharing one new name: only objects that were there before the run are overwritten.
rm -rf "$work/r" "$home/Rename.log"
mkdir -p "$work/r"
for x in a b c; do echo $x >"$work/r/$x.txt"; done
v rename --yes --search '*.txt' --replace same.txt --on-conflict overwrite-all "$work/r" \
    >"$work/out"
[ $? = 1 ] || bad "shared name exit"
[ "$(cat "$work/r/same.txt")" = a ] && [ "$(cat "$work/r/b.txt")" = b ] &&
    [ "$(cat "$work/r/c.txt")" = c ] || bad "shared name result: $(cat "$work/out")"
[ "$(grep -c '^skipped ' "$work/out")" = 2 ] || bad "shared name report: $(cat "$work/out")"
v undo --yes >/dev/null || bad "shared name undo exit"
[ "$(ls "$work/r" | tr '\n' ' ')" = "a.txt b.txt c.txt " ] || bad "shared name undo: $(ls "$work/r")"

# Renaming a hard link over its twin leaves the twin, and says so truthfully.
rm -rf "$work/r"
mkdir -p "$work/r"
echo 1 >"$work/r/a"
ln "$work/r/a" "$work/r/b"
v rename --yes --files "$work/r/a" --search a --replace b --on-conflict overwrite >"$work/out" ||
    bad "twin overwrite exit: $(cat "$work/out")"
[ "$(ls "$work/r")" = b ] || bad "twin overwrite left: $(ls "$work/r")"
v undo --yes >/dev/null && [ "$(ls "$work/r")" = a ] || bad "twin undo: $(ls "$work/r")"

# A run that changes nothing keeps the previous run's undo.
rm -rf "$work/r"
mkdir -p "$work/r"
echo x >"$work/r/x"
echo q >"$work/r/q"
v rename --yes --files "$work/r/x" --search x --replace y >/dev/null || bad "first run"
v rename --yes --files "$work/r/y" --search y --replace y >"$work/out" || bad "unchanged exit"
grep -q '^0 done, 1 unchanged' "$work/out" && ! grep -q '^renamed' "$work/out" ||
    bad "unchanged report: $(cat "$work/out")"
v rename --yes --files "$work/r/y" --search y --replace q >/dev/null
v undo --yes >/dev/null || bad "undo after runs without change"
[ "$(cat "$work/r/x")" = x ] && [ ! -e "$work/r/y" ] || bad "previous run not undone: $(ls "$work/r")"

# Undo after a partial failure names the record, keeps it, and a retry finishes the job.
rm -rf "$work/r"
mkdir -p "$work/r"
echo a >"$work/r/a"
echo c >"$work/r/c"
v rename --yes --search '*' --replace 'n?' "$work/r" >/dev/null || bad "run before undo"
echo taken >"$work/r/a"
v undo --yes >"$work/out"
[ $? = 1 ] || bad "partial undo exit"
grep -q '^not restored: .*n0' "$work/out" && ! grep -q 'Undo Completed' "$work/out" ||
    bad "partial undo report: $(cat "$work/out")"
[ -e "$home/Rename.log" ] || bad "partial undo deleted the log"
rm "$work/r/a"
v undo --yes >"$work/out" || bad "retried undo exit: $(cat "$work/out")"
[ "$(cat "$work/r/a")" = a ] && [ "$(cat "$work/r/c")" = c ] && [ ! -e "$home/Rename.log" ] ||
    bad "retried undo: $(ls "$work/r")"

# A folder deleted between the preview and the confirmation is not made again.
rm -rf "$work/r"
mkdir -p "$work/r/s"
echo x >"$work/r/s/x"
: >"$work/err"
{
    for _ in $(seq 2000); do
        grep -q 'Process' "$work/err" && break
        sleep 0.01
    done
    rm -rf "$work/r/s"
    echo y
} | "$cli" --home "$home" rename --search x --replace 'n/y' --on-error skip "$work/r/s" \
    >"$work/out" 2>"$work/err"
[ $? = 1 ] || bad "vanished folder exit"
[ -z "$(ls "$work/r")" ] || bad "vanished folder made again: $(find "$work/r")"
grep -q 'no longer exists' "$work/out" || bad "vanished folder report: $(cat "$work/out")"
exit $fail
