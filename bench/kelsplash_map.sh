#!/bin/bash
# kelsplash_map.sh [KELSPLASH] [RUNS]
#
# How fast kelsplash shows its window, and how much memory it takes, under a private Xvfb
# (1920 x 1080 x 24, no window manager): for each run the time from start to the window's
# MapNotify and the peak RSS (/usr/bin/time -v), after one warm-up start that is not
# counted; a median line at the end. Not a test.
set -eu
here=$(cd "$(dirname -- "$0")" && pwd)
bin=${1:-$here/../build/splash/kelsplash}
runs=${2:-5}
[[ -x $bin ]] || { echo "kelsplash_map: no program at $bin" >&2; exit 2; }
# --settle 2: a few ticks of its timer before memory is taken.
exec sh "$here/../tests/splash/with-xvfb.sh" \
    python3 "$here/xmap.py" --runs "$runs" --warmup 1 --settle 2 -- "$bin"
