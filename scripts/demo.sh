#!/bin/bash
# Opens the manager on a demo sandbox host (a throwaway Astra-like server with real Firebird
# databases and stand-ins for what this machine lacks). As root on a fresh Debian 12.
# With a usable desktop display the manager opens there (admin password: 40918273);
# without one it runs under Xvfb, logs in by itself and saves screenshots of every tab.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
[[ $(id -u) == 0 ]] || { echo "demo.sh: run as root (the sandbox host needs namespaces)" >&2; exit 1; }
bash "$here/setup-debian.sh"
bash "$here/build.sh"
build=${BUILD_DIR:-$root/build}
export KELHOST_CACHE=$build/kelhost-cache

if [[ -n ${DISPLAY-} ]] && xdpyinfo > /dev/null 2>&1; then
    echo "Opening the manager on $DISPLAY; the admin password is 40918273."
    exec "$root/sandbox/kelhost" --deb "$build/keldorn.deb" --host-display -- /usr/bin/keldorn
fi

out=$build/demo
mkdir -p "$out"
echo "No display: running the manager under Xvfb; screenshots go to $out/"
"$root/sandbox/kelhost" --deb "$build/keldorn.deb" --x --keep "$out" -- bash "$here/demo-xvfb.sh" "$out"
