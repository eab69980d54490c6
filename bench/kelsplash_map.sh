#!/bin/sh
# How fast kelsplash shows its window, and how much memory it takes, under an Xvfb of its own.
# Not a test: prints, for each run, the time from start to window mapped and the peak RSS.
# Usage: bench/kelsplash_map.sh [path/to/kelsplash] [runs]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build-splash/splash/kelsplash}
runs=${2:-5}
[ -x "$bin" ] || { echo "no program at $bin" >&2; exit 1; }

exec sh "$here/tests/splash/with-xvfb.sh" sh -c '
bin=$1; runs=$2
now_us() { echo $(($(date +%s%N) / 1000)); }
i=0
while [ $i -lt "$runs" ]; do
    t0=$(now_us)
    "$bin" &
    pid=$!
    until xdotool search --onlyvisible --pid $pid >/dev/null 2>&1; do :; done
    t=$(($(now_us) - t0))
    sleep 2 # a few ticks of the timer
    rss=$(awk "/VmHWM/{print \$2}" /proc/$pid/status)
    kill $pid
    wait $pid 2>/dev/null || true
    printf "run %d: mapped after %d.%03d s, peak RSS %d kB\n" $((i + 1)) $((t / 1000000)) $((t / 1000 % 1000)) "$rss"
    i=$((i + 1))
done
' bench "$bin" "$runs"
