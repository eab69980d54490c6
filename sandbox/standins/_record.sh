# Shared by every stand-in of the sandbox host: record the call, honour the fail file.
# Sourced, never run. Installed inside the host as /usr/lib/kelhost/record.sh.

KH_CALLS=/var/log/kelhost/calls.log
KH_FAIL=/etc/kelhost/fail
KH_STATE=/run/kelhost

# kh_line NAME ARGS...: the call as one line, every argument in bash's %q form.
kh_line() {
    local LC_ALL=C.UTF-8 q a
    KH_LINE=$1
    shift
    for a in "$@"; do
        printf -v q '%q' "$a"
        KH_LINE+=" $q"
    done
}

# kh_fail_status: the status of the first fail line that is a prefix of KH_LINE, or nothing.
kh_fail_status() {
    local entry prefix status
    [[ -r $KH_FAIL ]] || return 1
    while IFS= read -r entry || [[ -n $entry ]]; do
        [[ -n $entry ]] || continue
        prefix=${entry%%$'\t'*}
        status=1
        [[ $entry == *$'\t'* ]] && status=${entry#*$'\t'}
        if [[ ${KH_LINE:0:${#prefix}} == "$prefix" ]]; then
            printf '%s' "${status:-1}"
            return 0
        fi
    done < "$KH_FAIL"
    return 1
}

# kh_call NAME ARGS...: append the call to the calls log; a matching fail line ends the
# stand-in here with its status, before it does anything.
kh_call() {
    local status
    kh_line "$@"
    if [[ -z ${KH_NORECORD-} ]]; then
        mkdir -p "${KH_CALLS%/*}"
        printf '%s\n' "$KH_LINE" >> "$KH_CALLS"
    fi
    if status=$(kh_fail_status); then
        exit "$status"
    fi
}
