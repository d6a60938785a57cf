#!/usr/bin/env bash
# Global options and usage errors of vexmoor-cli.
set -u
cli=$1
source "$(dirname "$0")/lib/common.bash"
fail=0
check "--version" 0 "$cli" --version
check "no command" 2 "$cli"
check "unknown command" 2 "$cli" frobnicate
check "unknown global option" 2 "$cli" --bogus
check "--home without folder" 2 "$cli" --home
"$cli" --version | grep -q '^vexmoor-cli [0-9]' || { echo "FAIL: version text"; fail=1; }
exit $fail
