#!/usr/bin/env bash
# The set-up scripts: build presets, dependency lists, formatting outside a checkout.
set -u
source "$(dirname "$0")/lib/common.bash"
fail=0
src=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# `cmake --build --preset release` builds the programs only.
(cd "$src" && cmake --list-presets=build) >"$tmp/out" 2>&1 || bad "build presets: $(cat "$tmp/out")"
grep -q '"release"' "$tmp/out" || bad "no release build preset: $(cat "$tmp/out")"
got=$(python3 -c 'import json, sys
p = json.load(open(sys.argv[1]))
print(*[b.get("targets") for b in p.get("buildPresets", []) if b["name"] == "release"])' \
    "$src/CMakePresets.json")
expect_text "release builds the programs only" "['programs']" "$got"

# deps.sh lists what the tests call; --run only what building and running need.
for tool in python3 git; do
    grep -q "\b$tool\b" "$src/scripts/deps.sh" || bad "deps.sh does not install $tool"
done

# Without root and without sudo, deps.sh says what to run instead of failing on sudo.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\necho 1000\n' >"$tmp/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/dpkg-query" # nothing is installed
printf '#!/bin/sh\necho called >"%s/apt-called"\n' "$tmp" >"$tmp/bin/apt-get"
chmod +x "$tmp/bin/"*
for t in bash grep; do ln -s "$(command -v $t)" "$tmp/bin/$t"; done
PATH=$tmp/bin bash "$src/scripts/deps.sh" --run >"$tmp/out" 2>&1
expect_text "deps.sh without sudo exits 1" 1 "$?"
grep -q 'apt-get update && apt-get install .*qt6-base-dev' "$tmp/out" \
    || bad "deps.sh without sudo prints the command: $(cat "$tmp/out")"
grep -q 'clang-format' "$tmp/out" && bad "deps.sh --run asks for test tools: $(cat "$tmp/out")"
[ ! -e "$tmp/apt-called" ] || bad "deps.sh ran apt-get without root"
PATH=$tmp/bin bash "$src/scripts/deps.sh" >"$tmp/out" 2>&1
grep -q 'clang-format' "$tmp/out" || bad "deps.sh without --run lists the test tools"

# format.sh outside a git checkout fails instead of passing having checked nothing.
mkdir -p "$tmp/copy/scripts" "$tmp/copy/src"
cp "$src/scripts/format.sh" "$tmp/copy/scripts/"
printf 'int  main( ) {return 0;}\n' >"$tmp/copy/src/a.cpp"
(cd "$tmp/copy" && GIT_CEILING_DIRECTORIES=$tmp bash scripts/format.sh --check) >"$tmp/out" 2>&1
expect_text "format.sh outside a checkout exits 1" 1 "$?"
exit $fail
