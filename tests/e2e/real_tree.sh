#!/usr/bin/env bash
# vexmoor-cli on a copy of a real system tree: recursive renames of files and folders by a
# regular expression and by a wildcard give exactly the tree predicted from the original, with
# no failure, and undo brings back every name, content and mode.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0

source_tree=
for candidate in /usr/share/doc /usr/include/boost /usr/include; do
    if [ -d "$candidate" ] && [ "$(find "$candidate" 2>/dev/null | head -1000 | wc -l)" -ge 1000 ]; then
        source_tree=$candidate
        break
    fi
done
if [ -z "$source_tree" ]; then
    echo "SKIP: no system tree with 1,000 objects to copy"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home"
t=$work/t
cp -a "$source_tree" "$t" || { echo "FAIL: cannot copy $source_tree"; exit 1; }

# list ROOT: one line per object below ROOT (path, TAB, mode, size, and the content's digest or
# the link's target), sorted, names as escaped bytes.
# predict KIND: reads such a listing of the original on stdin and writes the listing the
# rename must give; a name whose new name is already taken in its folder keeps its name (the
# conflict is skipped). Prints the number of such names on stderr.
py='
import hashlib, os, stat, sys

def listing(root):
    root = os.fsencode(root)
    out = []
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            if stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    what = hashlib.md5(f.read()).hexdigest()
            elif stat.S_ISLNK(st.st_mode):
                what = repr(os.readlink(path))
            else:
                what = "-"
            size = 0 if stat.S_ISDIR(st.st_mode) else st.st_size
            # Escaped, a name keeps its ASCII letters and never holds a TAB or line break.
            out.append((repr(os.path.relpath(path, root))[2:-1], "%o %d %s" % (st.st_mode, size, what)))
    return out

def rename(kind, name):
    if kind == "regexp":  # ^([a-z]) -> \u\1, letters of either case
        first = name[:1]
        if first.isascii() and first.isalpha():
            return first.upper() + name[1:]
        return name
    if name[:3].lower() == "lib":  # lib* -> LIB\1
        return "LIB" + name[3:]
    return name

def show(entries):
    for rel, rest in sorted(entries):
        print(rel + "\t" + rest)

if sys.argv[1] == "list":
    show(listing(sys.argv[2]))
    sys.exit(0)
kind = sys.argv[2]
entries = [tuple(line.rstrip("\n").split("\t", 1)) for line in sys.stdin]
names = {}
for rel, _ in entries:
    folder, name = os.path.split(rel)
    names.setdefault(folder, set()).add(name)
kept = 0
mapping = {}
for rel, _ in entries:
    folder, name = os.path.split(rel)
    new = rename(kind, name)
    if new != name and new in names[folder]:
        kept += 1
        new = name
    mapping[rel] = new
def target(rel):
    folder, name = os.path.split(rel)
    return os.path.join(target(folder), mapping[rel]) if folder else mapping[rel]
show([(target(rel), rest) for rel, rest in entries])
print(kept, file=sys.stderr)
'
list() { python3 -c "$py" list "$1"; }
same() { # description, expected listing, actual listing
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20
        fail=1
    fi
}
original=$(list "$t")
count=$(echo "$original" | wc -l)

run() { # kind, rename options...
    local kind=$1
    shift
    local predicted kept
    predicted=$(printf '%s\n' "$original" | python3 -c "$py" predict "$kind" 2>"$work/kept")
    kept=$(cat "$work/kept")
    "$cli" --home "$home" rename --yes --quiet --recursive --targets both --on-conflict skip "$@" \
        "$t" </dev/null >"$work/out" 2>"$work/err"
    local code=$?
    local summary
    summary=$(tail -1 "$work/out")
    case "$summary" in
    *" $kept skipped, 0 failed") ;;
    *) bad "$kind: summary '$summary', want $kept skipped and no failure; $(grep -v '^skipped' "$work/out" | head -5) $(head -5 "$work/err")" ;;
    esac
    [ "$code" = "$([ "$kept" = 0 ] && echo 0 || echo 1)" ] || bad "$kind: exit $code"
    same "$kind: renamed tree of $count objects as predicted" "$predicted" "$(list "$t")"
    "$cli" --home "$home" undo --yes </dev/null >"$work/out" 2>&1 || bad "$kind: undo exit: $(tail -3 "$work/out")"
    same "$kind: undo restores names, contents and modes" "$original" "$(list "$t")"
}

run regexp --method regexp --search '^([a-z])' --replace '\u\1'
run wildcard --search 'lib*' --replace 'LIB\1'
exit $fail
