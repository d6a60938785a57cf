#!/usr/bin/env bash
# Installs what is missing, builds Vexmoor and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release 2>/dev/null || cmake --build build/release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: the window cannot open here."
    echo "Use the command-line front end instead: build/release/bin/vexmoor-cli --help"
    exit 0
fi
exec build/release/bin/vexmoor "$@"
