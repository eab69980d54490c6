#!/bin/bash
# bench/run.sh [backup] [ui]      (as root; both parts without arguments)
#
# The benchmarks of the suite, each in the sandbox host under Xvfb, printed as one table with
# each figure beside its floor and the ratio:
#   backup: manual backup and restore of a four-database set of about 200 MB through the
#           manager (bench/driver.cpp: the real window class, handlers and command runner)
#           against the same commands from a plain script with the progress window up for
#           the whole operation (bench/plain.sh whole), against the gbak calls alone, and
#           the script once more with /bin/true for the window (what the window costs); a
#           manual backup onto a second file system (ext4 on a loop device in the host)
#           against gbak alone writing the same backup there; the manager's resident memory
#           during each operation against its idle memory; in the same host, the manager and
#           the script changing places every round.
#   ui:     launch -> login prompt mapped against a bare Qt program putting up the same
#           prompt (bench/floor/prompt.cpp) and FlameRobin's launch -> window (when
#           installed: apt-get install flamerobin); Return on the password -> main window
#           mapped against the same window shown with nothing in between
#           (bench/floor/window.cpp); peak RSS of keldorn, the bare prompt, kelbusy,
#           kelsplash, FlameRobin; kelbusy and kelsplash start -> window mapped.
# Builds nothing of the suite: it takes the package and the static libraries of the build
# tree (scripts/build.sh). Only the driver and the floor programs are compiled, into
# BUILD/bench/.
#
# Environment: BUILD (default: build/ of this tree), RUNS (default 5), BENCH_CACHE (the
# database set, made once: default BUILD/bench-cache), KELHOST_CACHE (default
# BUILD/kelhost-cache), KELHOST_KEEP (BUILD/bench and BENCH_CACHE are added to it). Not a
# test: figures only; the host keeps every command off this machine.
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
# The host overlays /tmp, /home, /var and the like: a build tree or a cache there stays the
# real folder only when kept, or the results and the database set would go with the host.
export KELHOST_KEEP="${KELHOST_KEEP:+$KELHOST_KEEP:}$out:$BENCH_CACHE"
results=$out/results
: > "$results"
kelhost=$root/sandbox/kelhost

# The driver and the floor programs, linked against the build tree's libraries; rebuilt when
# they or their sources are newer.
libs=("$BUILD/manager/app/libkeldorn_app.a" "$BUILD/manager/libkeldorn_core.a" "$BUILD/manager/libkeldorn_form.a")
for f in "${libs[@]}"; do
    [[ -f $f ]] || { echo "bench: no $f: run scripts/build.sh first" >&2; exit 2; }
done
up_to_date() { # up_to_date OUTPUT INPUTS...: OUTPUT exists and no input is newer
    local output=$1 f
    shift
    [[ -x $output ]] || return 1
    for f; do [[ $f -nt $output ]] && return 1; done
    return 0
}
compile() { # compile OUTPUT SOURCE QT-MODULES LIBRARIES...: only when something is newer than OUTPUT
    local output=$1 source=$2 modules=$3
    shift 3
    up_to_date "$output" "$source" "$@" && return 0
    echo "bench: compiling $(basename "$output")" >&2
    # shellcheck disable=SC2046
    g++ -std=c++17 -O2 -fPIC -DQT_NO_CAST_FROM_ASCII \
        -I"$root/manager/app" -I"$root/manager/app/core" -I"$root/manager/form" -I"$BUILD/manager" \
        -I"$root/tests/support" $(pkg-config --cflags $modules) \
        "$source" -o "$output" "$@" $(pkg-config --libs $modules)
}
driver=$out/keldorn-bench-driver
build_driver() { compile "$driver" "$root/bench/driver.cpp" "Qt5Widgets Qt5Network" "${libs[@]}" -lX11 -lcrypt; }
build_floors() { # only what each needs: the floor is the toolkit's, not the manager's
    compile "$out/keldorn-floor-prompt" "$root/bench/floor/prompt.cpp" Qt5Widgets
    compile "$out/keldorn-floor-window" "$root/bench/floor/window.cpp" Qt5Widgets "$BUILD/manager/libkeldorn_form.a" -lX11
    # The same with the libraries that the manager links besides (Qt Network for the
    # self-update's HTTPS, crypt for the password): what they cost in memory alone.
    compile "$out/keldorn-floor-window-libs" "$root/bench/floor/window.cpp" "Qt5Widgets Qt5Network" \
        -Wl,--no-as-needed "$BUILD/manager/libkeldorn_form.a" -lX11 -lcrypt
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
            build_floors
            echo "bench: start-up and memory, $RUNS starts each" >&2
            timeout 900 "$kelhost" --x --deb "$deb" -- "$root/bench/ui-inner.sh" "$RUNS" "$results" "$out" || status=1
            ;;
    esac
done

set_size=$(du -cb "$BENCH_CACHE"/set-1/*.FDB 2> /dev/null | tail -1 | cut -f1)
python3 - "$results" "$RUNS" "${set_size:-0}" "$started" "$load" "$(nproc)" <<'PY'
import statistics, sys

path, runs, size, started, load, cpus = sys.argv[1:]
times = {}      # (op, who) -> [seconds]
rounds = {}     # (op, round) -> {who: seconds}
ui, notes = {}, []
memory = {}     # op -> [(idle MB, peak MB)]
fbk, second = None, "a second file system"
for line in open(path, encoding="utf-8"):
    f = line.split()
    if len(f) == 4 and f[0] in ("backup", "restore", "backup2"):
        times.setdefault((f[0], f[1]), []).append(float(f[3]))
        rounds.setdefault((f[0], f[2]), {})[f[1]] = float(f[3])
    elif len(f) == 5 and f[0] == "memory":
        memory.setdefault(f[1], []).append((int(f[3]) / 1024, int(f[4]) / 1024))
    elif f[:1] == ["size"]:
        fbk = int(f[1]) / 1e6
    elif f[:1] == ["second"]:
        second = f[1] + (" on a loop device" if f[1] != "tmpfs" else "")
    elif f[:1] == ["calls"]:
        notes.append("commands of the manager and of the whole script: " + ("the same" if f[1] == "same" else "DIFFERENT"))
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

def ratio(a, b):
    return None if a is None or not b else a / b

def rat(x):
    return "–" if x is None else f"{x:.3f}"

def met(ok):
    return "–" if ok is None else ("yes" if ok else "no")

def get(name, key):
    v = ui.get(name, {}).get(key)
    return float(v) if v is not None else None

def per_round(op, f):
    """f(round) for the rounds of op that have every figure f needs."""
    xs = []
    for (o, _), r in rounds.items():
        if o == op:
            try:
                xs.append(f(r))
            except KeyError:
                pass
    return xs

def paired(op, f):
    """Median over the rounds that have every figure f needs, of f(round)."""
    return med(per_round(op, f))

def ratio_spread(op, a, b):
    """How far the ratio a/b moves from round to round: its quartiles and its range."""
    xs = sorted(per_round(op, lambda r: r[a] / r[b]))
    if len(xs) >= 2:
        q = statistics.quantiles(xs, n=4, method="inclusive")
        notes.append(f"{op} {a}/{b} per round: quartiles {q[0]:.3f}–{q[2]:.3f}, range {xs[0]:.3f}–{xs[-1]:.3f}")

def spread(op, who):
    xs = times.get((op, who), [])
    if xs:
        notes.append(f"{op} {who}: {min(xs):.3f}–{max(xs):.3f} s over {len(xs)} runs")

def memory_row(op, what):
    xs = memory.get(op, [])
    if not xs:
        return
    above = med([peak - idle for idle, peak in xs])
    rows.append((what, f"+{above:.1f} MB (idle {med([i for i, _ in xs]):.1f} MB, peak {med([p for _, p in xs]):.1f} MB)",
                 "its idle resident memory", "", "≤ +5 MB", met(above <= 5)))
    notes.append(f"{op}: the manager's peak above idle {min(p - i for i, p in xs):+.1f}–{max(p - i for i, p in xs):+.1f} MB"
                 f" over {len(xs)} runs")

rows = []
mb_set = int(size) / 1e6
of_files = "" if fbk is None else f" (backup files {fbk:.0f} MB)"
for op, what in (("backup", f"Manual backup, 4 databases, {mb_set:.0f} MB{of_files}"), ("restore", "Restore of that backup")):
    m = med(times.get((op, "manager"), []))
    if m is None:
        continue  # part not run
    whole, gbak = med(times.get((op, "whole"), [])), med(times.get((op, "gbak"), []))
    low = {who: min(times.get((op, who), [0]) or [0]) for who in ("manager", "whole", "nowindow", "gbak")}
    r = paired(op, lambda r: r["manager"] / r["whole"])
    rm = ratio(low["manager"], low["whole"])
    rows.append((what, sec(m), f"{sec(whole)} the same commands from a script, progress window up",
                 f"{rat(r)} (fastest runs: {rat(rm)})", "≤ 1.01", met(None if r is None else r <= 1.01)))
    rows.append(("  against the gbak calls alone", sec(m), f"{sec(gbak)} gbak alone",
                 f"{rat(paired(op, lambda r: r['manager'] / r['gbak']))} (fastest runs: {rat(ratio(low['manager'], low['gbak']))})", "", ""))
    window = paired(op, lambda r: r["whole"] - r["nowindow"])
    rows.append(("  of the script's time, the progress window", "",
                 ("" if window is None else f"{window:+.3f} s") + f" (fastest runs: {low['whole'] - low['nowindow']:+.3f} s)",
                 "", "near 0", ""))
    own = paired(op, lambda r: r["manager"] - r["whole"])
    rows.append(("  the manager's own, beyond the script",
                 ("" if own is None else f"{own:+.3f} s") + f" (fastest runs: {low['manager'] - low['whole']:+.3f} s)", "", "", "", ""))
    for who in ("manager", "whole", "nowindow", "gbak"):
        spread(op, who)
    ratio_spread(op, "manager", "whole")
    ratio_spread(op, "manager", "gbak")
    memory_row(op, "  the manager's resident memory during it, above idle")

m = med(times.get(("backup2", "manager"), []))
if m is not None:
    gbak, whole = med(times.get(("backup2", "gbak"), [])), med(times.get(("backup2", "whole"), []))
    low = {who: min(times.get(("backup2", who), [0]) or [0]) for who in ("manager", "whole", "gbak")}
    r = paired("backup2", lambda r: r["manager"] / r["gbak"])
    rows.append((f"Manual backup onto a second file system ({second})", sec(m), f"{sec(gbak)} gbak alone writing it there",
                 f"{rat(r)} (fastest runs: {rat(ratio(low['manager'], low['gbak']))})", "≤ 1.05",
                 met(None if r is None else r <= 1.05)))
    rows.append(("  against the same commands from a script", sec(m), f"{sec(whole)} the script, progress window up",
                 f"{rat(paired('backup2', lambda r: r['manager'] / r['whole']))} (fastest runs: {rat(ratio(low['manager'], low['whole']))})",
                 "", ""))
    rows.append(("  of the script's time, all but gbak's", "",
                 f"{paired('backup2', lambda r: r['whole'] - r['gbak']):+.3f} s", "", "", ""))
    for who in ("manager", "whole", "gbak"):
        spread("backup2", who)
    ratio_spread("backup2", "manager", "gbak")
    ratio_spread("backup2", "manager", "whole")
    memory_row("backup2", "  the manager's resident memory during it, above idle")

prompt, fprompt, peer = get("keldorn", "map"), get("floor-prompt", "map"), get("flamerobin", "map")
if ui:
    r = ratio(prompt, fprompt)
    rows.append(("Launch → login prompt mapped", sec(prompt), f"{sec(fprompt)} bare Qt: the same prompt", rat(r),
                 "≤ 1.10", met(None if r is None else r <= 1.10)))
    r = ratio(prompt, peer)
    rows.append(("  against FlameRobin launch → window", sec(prompt), f"{sec(peer)} FlameRobin", rat(r), "≤ 0.5",
                 met(None if r is None else r <= 0.5)))
    window, fwindow = get("keldorn", "then"), get("floor-window", "then")
    r = ratio(window, fwindow)
    rows.append(("Login accepted → main window mapped", sec(window), f"{sec(fwindow)} the same window, shown at once",
                 rat(r), "≤ 1.2 × floor; ≤ 0.150 s",
                 "–" if r is None else ("yes" if r <= 1.2 else "no") + "; " + ("yes" if window <= 0.150 else "no")))
    commands = get("status-commands", "then")
    if window is not None and fwindow is not None and commands is not None:
        r = ratio(window, fwindow + commands)
        rows.append(("  against the window shown at once plus the start-up's commands from a script", sec(window),
                     f"{sec(fwindow + commands)} ({sec(commands)} the commands: splash, ping, Firebird's state and version, pkill)",
                     rat(r), "≤ 1.2", met(None if r is None else r <= 1.2)))
        rows.append(("  of it, the manager's own", f"{window - fwindow - commands:+.3f} s", "", "", "", ""))
    krss, frss = get("keldorn", "rss"), get("floor-prompt", "rss")
    rows.append(("Peak RSS keldorn", mb(krss), f"{mb(frss)} bare Qt prompt; {mb(get('flamerobin', 'rss'))} FlameRobin",
                 "", "≤ 36 MB", met(None if krss is None else krss <= 36)))
    wrss, lrss = get("floor-window", "rss"), get("floor-window-libs", "rss")
    if wrss is not None:
        rows.append(("  against the same window shown at once", mb(krss), mb(wrss), rat(ratio(krss, wrss)), "", ""))
    if lrss is not None:
        rows.append(("  against that window with the manager's other libraries linked", mb(krss), mb(lrss),
                     rat(ratio(krss, lrss)), "", ""))
    for name, limit in (("kelbusy", 28.7), ("kelsplash", 20.1)):
        x = get(name, "rss")
        rows.append((f"Peak RSS {name}", mb(x), "", "", f"≤ {limit} MB", met(None if x is None else x <= limit)))
    rows.append(("kelbusy start → window mapped", sec(get("kelbusy", "map")), "", "", "", ""))
    rows.append(("kelsplash start → window mapped", sec(get("kelsplash", "map")), "", "", "", ""))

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
