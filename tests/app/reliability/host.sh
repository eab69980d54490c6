# Sourced by the sandbox host before the suite starts (--setup).
# - gbak keeps each call's standard input in /run/kelhost/rel/stdin.N (N counts the calls),
#   so that a row sees the password arrive whole.
# - tar, as the automatic backup's script finds it first on its PATH, fails while
#   /run/kelhost/rel/tar-fails exists and is the real tar otherwise.
mkdir -p /run/kelhost/rel

mv /opt/firebird/bin/gbak /opt/firebird/bin/gbak.recorded
cat > /opt/firebird/bin/gbak << 'EOF_GBAK'
#!/bin/bash
rel=/run/kelhost/rel
n=1
while [[ -e $rel/stdin.$n ]]; do n=$((n + 1)); done
cat > "$rel/stdin.$n"
exec /opt/firebird/bin/gbak.recorded "$@" < "$rel/stdin.$n"
EOF_GBAK
chmod 755 /opt/firebird/bin/gbak

mkdir -p /usr/local/bin
cat > /usr/local/bin/tar << 'EOF_TAR'
#!/bin/bash
if [[ -e /run/kelhost/rel/tar-fails ]]; then
    echo "tar: injected failure" >&2
    exit 2
fi
exec /bin/tar "$@"
EOF_TAR
chmod 755 /usr/local/bin/tar
