# A --setup file of the sandbox host (sourced by its init, as root): a gbak in front of the
# host's recording one that keeps what it saw in /run/kelhost/spy:
# - the password each call got (stdin.N, N counting the calls): its standard input, or its
#   descriptor 3 when gbak is told to fetch the password there (a restore reads the backup on
#   its standard input); handed on to gbak unchanged;
# - the account and groups each call ran as (user.N: "user:group:supplementary groups");
# - for a call that reads its backup on its standard input, the file that is (source.N);
# - with spy/secret: while gbak runs, every process's arguments are searched for the secret
#   (argv-hits);
# - with spy/exit-zero: the call ends with status 0 whatever gbak did, as Firebird releases
#   do that leave a restored database offline;
# - with spy/cut-short holding a database's file name (BIN.FDB): the backup of that database
#   stops after the first 512 bytes of what gbak writes (about a third of it) and the call
#   ends with 1, as a gbak that fails half-way does; the others pass through whole.
mkdir -p /run/kelhost/spy
# gbak runs as an account of its own.
chmod 1777 /run/kelhost/spy

mv /opt/firebird/bin/gbak /opt/firebird/bin/gbak.recorded
cat > /opt/firebird/bin/gbak << 'EOF_GBAK'
#!/bin/bash
spy=/run/kelhost/spy
n=1
while [[ -e $spy/stdin.$n ]]; do n=$((n + 1)); done
printf '%s:%s:%s\n' "$(id -un)" "$(id -gn)" "$(id -Gn)" > "$spy/user.$n"
from=0
if [[ " $* " == *" -FETCH_PASSWORD /dev/fd/3 "* ]]; then
    from=3
    # The restore reads its backup on its standard input: which file that is (source.N).
    readlink /proc/$$/fd/0 > "$spy/source.$n"
fi
cat <&$from > "$spy/stdin.$n"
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
if [[ $from == 3 ]]; then
    /opt/firebird/bin/gbak.recorded "$@" 3< "$spy/stdin.$n"
elif [[ -s $spy/cut-short && " $* " == *"/$(< "$spy/cut-short") "* ]]; then
    /opt/firebird/bin/gbak.recorded "$@" < "$spy/stdin.$n" | head -c 512
    exit 1
else
    /opt/firebird/bin/gbak.recorded "$@" < "$spy/stdin.$n"
fi
status=$?
[[ -e $spy/exit-zero ]] && exit 0
exit "$status"
EOF_GBAK
chmod 755 /opt/firebird/bin/gbak
