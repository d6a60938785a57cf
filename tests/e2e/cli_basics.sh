#!/usr/bin/env bash
# Global options and usage errors of vexmoor-cli.
set -u
cli=$1
fail=0
check() { # description, expected exit code, command...
    local what=$1 want=$2
    shift 2
    "$@" >/dev/null 2>&1
    local got=$?
    if [ "$got" -ne "$want" ]; then
        echo "FAIL: $what (exit $got, want $want)"
        fail=1
    fi
}
check "--version" 0 "$cli" --version
check "no command" 2 "$cli"
check "unknown command" 2 "$cli" frobnicate
check "unknown global option" 2 "$cli" --bogus
check "--home without folder" 2 "$cli" --home
"$cli" --version | grep -q '^vexmoor-cli [0-9]' || { echo "FAIL: version text"; fail=1; }
exit $fail
