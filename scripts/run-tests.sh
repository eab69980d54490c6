#!/bin/bash
# One command for a fresh Debian 12, as root: installs what is needed, builds, runs every test.
# Tests that drive system paths run inside throwaway sandbox hosts (sandbox/kelhost);
# nothing of this machine is changed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ $(id -u) == 0 ]] || { echo "run-tests.sh: run as root (the sandbox host needs namespaces)" >&2; exit 1; }
bash "$here/setup-debian.sh"
bash "$here/build.sh"
build=${BUILD_DIR:-$here/../build}
cd "$build"
ctest -j "$(nproc)" --timeout 900 --output-on-failure
