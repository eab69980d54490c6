# Sourced by the sandbox host before the test starts (--setup). Two spies in front of the
# host's stand-ins, both keeping what they saw in /run/kelhost/spy:
# - gbak: while gbak runs, every process's arguments are searched for the secret in
#   spy/secret (argv-hits), gbak's standard input is kept (stdin.N, N counting the calls),
#   and with spy/exit-zero the call ends with status 0 whatever gbak did, as Firebird
#   releases do that leave a restored database offline.
# - service: "service firebird start" first notes the owners of /var/bases/qvt3/*.FDB
#   (owners-at-start), so that a test sees what Firebird found when it started.
mkdir -p /run/kelhost/spy

mv /opt/firebird/bin/gbak /opt/firebird/bin/gbak.recorded
cat > /opt/firebird/bin/gbak << 'EOF_GBAK'
#!/bin/bash
spy=/run/kelhost/spy
n=1
while [[ -e $spy/stdin.$n ]]; do n=$((n + 1)); done
cat > "$spy/stdin.$n"
if [[ -s $spy/secret ]]; then
    # Builtins only: no process of the search may hold the secret itself.
    secret=$(< "$spy/secret")
    for f in /proc/[0-9]*/cmdline; do
        args=()
        mapfile -d '' -t args < "$f" 2> /dev/null
        for a in "${args[@]}"; do
            if [[ $a == *"$secret"* ]]; then
                printf '%s:' "$f" >> "$spy/argv-hits"
                printf ' %q' "${args[@]}" >> "$spy/argv-hits"
                printf '\n' >> "$spy/argv-hits"
                break
            fi
        done
    done
fi
/opt/firebird/bin/gbak.recorded "$@" < "$spy/stdin.$n"
status=$?
[[ -e $spy/exit-zero ]] && exit 0
exit "$status"
EOF_GBAK
chmod 755 /opt/firebird/bin/gbak

mv /usr/sbin/service /usr/sbin/service.recorded
cat > /usr/sbin/service << 'EOF_SERVICE'
#!/bin/bash
if [[ $1 == firebird && $2 == start ]]; then
    for f in /var/bases/qvt3/*.FDB; do
        [[ -e $f ]] && stat -c '%U:%G %n' -- "$f"
    done >> /run/kelhost/spy/owners-at-start
    echo -- >> /run/kelhost/spy/owners-at-start
fi
exec /usr/sbin/service.recorded "$@"
EOF_SERVICE
chmod 755 /usr/sbin/service
