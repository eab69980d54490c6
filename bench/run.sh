#!/bin/bash
# bench/run.sh [backup] [ui]      (as root; both parts without arguments)
#
# The benchmarks of the suite, each in the sandbox host under Xvfb, printed as one table:
#   backup: manual backup and restore of a four-database set of about 200 MB through the
#           manager (bench/driver.cpp: the real window class, handlers and command runner)
#           against the same gbak calls from a plain script (bench/plain-gbak.sh), in the
#           same host, rounds alternating; medians and their ratio.
#   ui:     launch -> login prompt mapped, Return on the password -> main window mapped,
#           beside FlameRobin's launch -> window mapped (when installed: apt-get install
#           flamerobin); peak RSS of keldorn, kelbusy, kelsplash, FlameRobin; kelbusy and
#           kelsplash start -> window mapped.
# Builds nothing of the suite: it takes the package and the static libraries of the build
# tree (scripts/build.sh). Only the small driver is compiled, into BUILD/bench/.
#
# Environment: BUILD (default: build/ of this tree), RUNS (default 5), BENCH_CACHE (the
# database set, made once: default BUILD/bench-cache), KELHOST_CACHE (default
# BUILD/kelhost-cache). Not a test: figures only; the host keeps every command off this
# machine.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(readlink -f -- "${BUILD:-$root/build}")
RUNS=${RUNS:-5}
export BENCH_CACHE=${BENCH_CACHE:-$BUILD/bench-cache}
export KELHOST_CACHE=${KELHOST_CACHE:-$BUILD/kelhost-cache}
parts=("$@")
((${#parts[@]})) || parts=(backup ui)
for p in "${parts[@]}"; do
    [[ $p == backup || $p == ui ]] || { echo "usage: bench/run.sh [backup] [ui]" >&2; exit 2; }
done
[[ $(id -u) == 0 ]] || { echo "bench: run as root (the sandbox host needs it)" >&2; exit 2; }
deb=$BUILD/keldorn.deb
[[ -f $deb ]] || { echo "bench: no $deb: run scripts/build.sh first" >&2; exit 2; }
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "bench: RUNS must be a whole number" >&2; exit 2; }

out=$BUILD/bench
mkdir -p "$out" "$BENCH_CACHE"
results=$out/results
: > "$results"
kelhost=$root/sandbox/kelhost

# The driver, linked against the build tree's libraries; rebuilt when they are newer.
driver=$out/keldorn-bench-driver
libs=("$BUILD/manager/app/libkeldorn_app.a" "$BUILD/manager/libkeldorn_core.a" "$BUILD/manager/libkeldorn_form.a")
build_driver() {
    local newer=
    for f in "${libs[@]}"; do
        [[ -f $f ]] || { echo "bench: no $f: run scripts/build.sh first" >&2; exit 2; }
        [[ $f -nt $driver ]] && newer=1
    done
    [[ -x $driver && -z $newer && ! $root/bench/driver.cpp -nt $driver ]] && return
    echo "bench: compiling the driver" >&2
    # shellcheck disable=SC2046
    g++ -std=c++17 -O2 -fPIC -DQT_NO_CAST_FROM_ASCII \
        -I"$root/manager/app" -I"$root/manager/app/core" -I"$root/manager/form" -I"$BUILD/manager" \
        -I"$root/tests/support" $(pkg-config --cflags Qt5Widgets Qt5Network) \
        "$root/bench/driver.cpp" -o "$driver" "${libs[@]}" \
        $(pkg-config --libs Qt5Widgets Qt5Network) -lX11 -lcrypt
}

started=$(date '+%Y-%m-%d %H:%M')
load=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
for p in "${parts[@]}"; do
    case $p in
        backup)
            build_driver
            echo "bench: backup and restore, $RUNS rounds (a few minutes)" >&2
            timeout 1800 "$kelhost" --x --deb "$deb" --setup "$root/bench/bigset.sh" -- \
                "$root/bench/backup-inner.sh" "$driver" "$RUNS" "$results" || status=1
            ;;
        ui)
            echo "bench: start-up and memory, $RUNS starts each" >&2
            timeout 900 "$kelhost" --x --deb "$deb" -- "$root/bench/ui-inner.sh" "$RUNS" "$results" || status=1
            ;;
    esac
done

set_size=$(du -cb "$BENCH_CACHE"/set-1/*.FDB 2> /dev/null | tail -1 | cut -f1)
python3 - "$results" "$RUNS" "${set_size:-0}" "$started" "$load" "$(nproc)" <<'PY'
import re, statistics, sys

path, runs, size, started, load, cpus = sys.argv[1:]
times = {}      # (op, who) -> [seconds]
rounds = {}     # (op, round) -> {who: seconds}
ui, notes = {}, []
for line in open(path, encoding="utf-8"):
    f = line.split()
    if len(f) == 4 and f[0] in ("backup", "restore"):
        times.setdefault((f[0], f[1]), []).append(float(f[3]))
        rounds.setdefault((f[0], f[2]), {})[f[1]] = float(f[3])
    elif f[:1] == ["calls"]:
        notes.append("gbak calls of manager and script: " + ("the same" if f[1] == "same" else "DIFFERENT"))
    elif f[:1] == ["rows"]:
        notes.append("restored tables complete: " + ("yes" if f[1] == "ok" else "NO"))
    elif len(f) >= 2 and f[1] == "median":
        ui[f[0]] = dict(kv.split("=") for kv in f[2:] if "=" in kv)

def med(xs):
    return statistics.median(xs) if xs else None

def sec(x):
    return "–" if x is None else f"{x:.3f} s"

def mb(x):
    return "–" if x is None else f"{x:.1f} MB"

def met(ok):
    return "–" if ok is None else ("yes" if ok else "no")

def get(name, key):
    v = ui.get(name, {}).get(key)
    return float(v) if v is not None else None

rows = []
mb_set = int(size) / 1e6
for op, what in (("backup", f"Manual backup, 4 databases, {mb_set:.0f} MB"), ("restore", "Restore of that backup")):
    m, p = med(times.get((op, "manager"), [])), med(times.get((op, "plain"), []))
    if m is None and p is None:
        continue  # part not run
    ratio = m / p if m and p else None
    paired = [r["manager"] / r["plain"] for (o, _), r in rounds.items() if o == op and {"manager", "plain"} <= r.keys()]
    extra = f" (rounds: {med(paired):.3f})" if paired else ""
    rows.append((what, sec(m), f"{sec(p)} plain gbak script", ("–" if ratio is None else f"{ratio:.3f}") + extra,
                 "≤ 1.03", met(None if ratio is None else ratio <= 1.03)))
    fr = med(times.get((op, "frame"), []))
    if fr is not None:
        own = [r["manager"] - r["plain"] - r["frame"] for (o, _), r in rounds.items() if o == op and {"manager", "plain", "frame"} <= r.keys()]
        rows.append(("  of it, the manager's other commands", sec(fr), "progress window, nmcli, service, " + ("mkdir, chmod" if op == "backup" else "chown"),
                     f"manager's own: {med(own):+.3f} s" if own else "", "", ""))
prompt, window, peer = get("keldorn", "map"), get("keldorn", "then"), get("flamerobin", "map")
rows_before_ui = len(rows)
rows.append(("Launch → login prompt mapped", sec(prompt), f"{sec(peer)} FlameRobin launch → window",
             "–" if not (prompt and peer) else f"{prompt / peer:.2f}", "≤ 0.5 × peer",
             met(None if not (prompt and peer) else prompt <= peer / 2)))
rows.append(("Login accepted → main window mapped", sec(window), "", "", "≤ 0.300 s",
             met(None if window is None else window <= 0.3)))
krss, frss = get("keldorn", "rss"), get("flamerobin", "rss")
rows.append(("Peak RSS keldorn", mb(krss), f"{mb(frss)} FlameRobin", "", "≤ 40 MB", met(None if krss is None else krss <= 40)))
rows.append(("Peak RSS kelbusy", mb(get("kelbusy", "rss")), "", "", "", ""))
rows.append(("Peak RSS kelsplash", mb(get("kelsplash", "rss")), "", "", "", ""))
rows.append(("kelbusy start → window mapped", sec(get("kelbusy", "map")), "", "", "", ""))
rows.append(("kelsplash start → window mapped", sec(get("kelsplash", "map")), "", "", "", ""))
if not ui:
    del rows[rows_before_ui:]  # part not run

head = ("Measure (median of " + runs + ")", "Suite", "Against", "Ratio", "Aim", "Met")
print()
print("| " + " | ".join(head) + " |")
print("|" + "|".join("---" for _ in head) + "|")
for r in rows:
    print("| " + " | ".join(r) + " |")
print()
cold = [f"{n} {sec(get(n, 'cold_map'))}, {mb(get(n, 'cold_rss'))}" for n in ("keldorn", "flamerobin")
        if get(n, "cold_map") is not None]
if cold:
    print("First start on a fresh X server, not counted (a GTK 3 program probes the GL visuals once): "
          + "; ".join(cold) + ".")
print(f"Run {started}, {cpus} CPUs, load average at start {load}; sandbox host, Xvfb 1920x1080x24, no window manager.")
for n in notes:
    print(n)
PY
exit $status
