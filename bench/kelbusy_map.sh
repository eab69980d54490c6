#!/bin/bash
# kelbusy_map.sh [KELBUSY] [RUNS]
#
# How fast the progress window comes up and how much memory it takes: starts it RUNS
# times (default 5) on a private Xvfb, prints the time from start to the window's
# MapNotify and the peak RSS (/usr/bin/time -v), then ends it. Not a test: figures
# only. The window is never clicked, so it runs no command of its own.

set -eu
kelbusy=${1:-$(dirname -- "$0")/../build/progress/kelbusy}
runs=${2:-5}
[[ -x $kelbusy ]] || { echo "kelbusy_map: no program at $kelbusy" >&2; exit 2; }

exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1920x1080x24 -nolisten tcp 2> /dev/null &
xvfb=$!
trap 'kill "$xvfb" 2> /dev/null' EXIT
read -r -u "$fd" display
export DISPLAY=:$display

python3 - "$kelbusy" "$runs" <<'PY'
import ctypes, os, re, signal, statistics, subprocess, sys, tempfile, time

kelbusy, runs = sys.argv[1], int(sys.argv[2])
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XPending.argtypes = [ctypes.c_void_p]
x.XConnectionNumber.argtypes = [ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]

display = x.XOpenDisplay(None)
x.XSelectInput(display, x.XDefaultRootWindow(display), 1 << 19)  # SubstructureNotifyMask
x.XFlush(display)
event = (ctypes.c_long * 24)()
MAP_NOTIFY = 19

def wait_for_map(deadline):
    import select
    fd = x.XConnectionNumber(display)
    while time.monotonic() < deadline:
        while x.XPending(display):
            x.XNextEvent(display, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == MAP_NOTIFY:
                return time.monotonic()
        select.select([fd], [], [], 0.01)
    return None

def child_of(pid):
    for _ in range(200):
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                kids = f.read().split()
            if kids:
                return int(kids[0])
        except FileNotFoundError:
            pass
        time.sleep(0.005)
    return None

maps, rss = [], []
for run in range(runs):
    with tempfile.TemporaryFile(mode="w+") as report:
        start = time.monotonic()
        timer = subprocess.Popen(["/usr/bin/time", "-v", kelbusy],
                                 stdout=subprocess.DEVNULL, stderr=report)
        mapped = wait_for_map(start + 10)
        time.sleep(0.5)  # let it paint and settle before memory is taken
        pid = child_of(timer.pid)
        if pid:
            os.kill(pid, signal.SIGTERM)
        timer.wait()
        report.seek(0)
        m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read())
    if mapped is None:
        print(f"run {run + 1}: no window mapped within 10 s")
        continue
    maps.append(mapped - start)
    rss.append(int(m.group(1)) / 1024 if m else float("nan"))
    print(f"run {run + 1}: mapped after {maps[-1]:.3f} s, peak RSS {rss[-1]:.1f} MB")

if maps:
    print(f"median: mapped after {statistics.median(maps):.3f} s, "
          f"peak RSS {statistics.median(rss):.1f} MB")
PY
