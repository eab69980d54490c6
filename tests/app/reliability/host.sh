# Sourced by the sandbox host before the suite starts (--setup), after
# tests/support/gbak-spy.sh (gbak's standard input per call, so that a row sees the password
# arrive whole):
# - tar, as the automatic backup's script finds it first on its PATH, fails while
#   /run/kelhost/spy/tar-fails exists and is the real tar otherwise.
mkdir -p /usr/local/bin
cat > /usr/local/bin/tar << 'EOF_TAR'
#!/bin/bash
if [[ -e /run/kelhost/spy/tar-fails ]]; then
    echo "tar: injected failure" >&2
    exit 2
fi
exec /bin/tar "$@"
EOF_TAR
chmod 755 /usr/local/bin/tar
