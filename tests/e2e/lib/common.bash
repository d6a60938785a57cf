# Shared helpers of the end-to-end scripts (sourced; not a test of its own). Each failure sets
# the caller's $fail to 1.

bad() { # message
    echo "FAIL: $*"
    fail=1
}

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

expect_text() { # description, expected text, actual text
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        echo "--- want"; printf '%s\n' "$2"
        echo "--- got"; printf '%s\n' "$3"
        fail=1
    fi
}
