#!/usr/bin/env bash
# Installs what is missing for building and running, builds the two programs and starts the
# window (tests are built by scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --run
export CCACHE_BASEDIR="$PWD"
# Debug information would otherwise tie every cached object to the folder it was built in.
export CCACHE_NOHASHDIR=1
cmake --preset release >/dev/null
cmake --build --preset release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: the window cannot open here."
    echo "Use the command-line front end instead: build/release/bin/vexmoor-cli --help"
    exit 0
fi
exec build/release/bin/vexmoor "$@"
