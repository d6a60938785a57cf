#!/usr/bin/env bash
# Formats the C++ sources with clang-format; --check only reports unformatted files.
set -euo pipefail
cd "$(dirname "$0")/.."
# The sources to format are the ones git knows; elsewhere there is nothing we could vouch for.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: $PWD is not a git checkout; nothing was checked" >&2
    exit 1
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "format: git lists no C++ files; nothing was checked" >&2
    exit 1
fi
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run -Werror "${files[@]}"
    echo "format: ${#files[@]} files clean"
else
    clang-format -i "${files[@]}"
fi
