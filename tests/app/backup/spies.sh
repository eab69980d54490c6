# Sourced by the sandbox host before the test starts (--setup), after
# tests/support/gbak-spy.sh. A second spy, keeping what it saw in /run/kelhost/spy:
# - service: "service firebird start" first notes the owners of /var/bases/qvt3/*.FDB
#   (owners-at-start), so that a test sees what Firebird found when it started.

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
