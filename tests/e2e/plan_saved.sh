#!/usr/bin/env bash
# vexmoor-cli preview --save-plan and rename --plan: the saved plan runs exactly as previewed
# (the rule is not evaluated again), a row whose object changed is skipped and named (exit 1),
# a folder and its contents follow the plan, undo restores; bad plans exit 2 with nothing
# changed.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home" "$work/d/sub"
v() { "$cli" --home "$home" "$@" </dev/null; }
for i in 1 2 3; do echo "$i" >"$work/d/$i"; done
echo in >"$work/d/sub/in"
state() { (cd "$work/d" && find . | sort | tr '\n' ' '); }
before=$(state)

# Numbers depend on the listing: a file added after the preview must not shift them.
v preview "$work/d" --recursive --targets both --replace 'n?' --start 1 --save-plan "$work/plan" \
    >/dev/null || bad "save-plan exit"
echo 0 >"$work/d/0"
echo changed >>"$work/d/2"
v rename --plan "$work/plan" --yes >"$work/out" 2>&1
[ $? = 1 ] || bad "changed row: exit $?"
grep -q "^skipped $work/d/2: .*changed since it was planned" "$work/out" || bad "changed row not named: $(cat "$work/out")"
expect_text "plan carried out as saved" ". ./0 ./2 ./n1 ./n1/n2 ./n3 ./n5 " "$(state)"
v undo --yes >/dev/null || bad "undo of the plan"
rm "$work/d/0"
expect_text "undo of the plan" "$before" "$(state)"

# Bad plans: exit 2, nothing changed.
v preview "$work/d" --replace 'z?' --save-plan "$work/plan" >/dev/null
head -c 150 "$work/plan" >"$work/truncated"
iconv -f UTF-8 -t UTF-16 "$work/plan" >"$work/utf16"
python3 - "$work/plan" "$work/twice" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["rows"].append(d["rows"][0])
json.dump(d, open(sys.argv[2], "w"))
PY
for plan in truncated utf16 twice absent; do
    v rename --plan "$work/$plan" --yes >/dev/null 2>"$work/err"
    [ $? = 2 ] || bad "$plan plan: exit ($(cat "$work/err"))"
done
expect_text "bad plans change nothing" "$before" "$(state)"
check "--plan with a folder" 2 v rename --plan "$work/plan" "$work/d" --yes
check "--plan with a rule" 2 v rename --plan "$work/plan" --replace x --yes
exit $fail
