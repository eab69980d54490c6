# Sourced by the sandbox host's tests: tests/sandbox/NAME.sh KELHOST

KELHOST=${1:?usage: $0 PATH-TO-KELHOST}
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# check DESCRIPTION COMMAND...: the command must succeed.
check() {
    local what=$1
    shift
    "$@" || fail "$what"
}

# A scratch folder in the test's working folder (the build tree), never in /tmp.
scratch=$(mktemp -d "$PWD/kelhost-test.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT

finish() {
    if ((failures)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "ok"
}
