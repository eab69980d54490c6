#!/bin/bash
# kelbusy_map.sh [KELBUSY] [RUNS]
#
# How fast the progress window comes up and how much memory it takes: starts it RUNS
# times (default 5) on a private Xvfb (1920 x 1080 x 24, no window manager), prints the time
# from start to the window's MapNotify and the peak RSS (/usr/bin/time -v), then ends it.
# One warm-up start is shown, not counted. Not a test: figures only. The window is never
# clicked, so it runs no command of its own.
set -eu
here=$(cd "$(dirname -- "$0")" && pwd)
kelbusy=${1:-$here/../build/progress/kelbusy}
runs=${2:-5}
[[ -x $kelbusy ]] || { echo "kelbusy_map: no program at $kelbusy" >&2; exit 2; }
# --settle: let it paint and settle before memory is taken.
exec sh "$here/../tests/splash/with-xvfb.sh" \
    python3 "$here/xmap.py" --runs "$runs" --warmup 1 --settle 0.5 -- "$kelbusy"
