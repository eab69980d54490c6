#!/usr/bin/env python3
"""xmap.py [options] -- PROGRAM [ARGS...]

Times a GUI program on the current X display (DISPLAY) from its start to a window of its
mapped, as the X server sees it (MapNotify on the root window, no polling), and takes its
peak RSS from /usr/bin/time -v. Without a window manager top-level windows are children
of the root window, so every top-level map is seen.

  --runs N          starts (default 5)
  --window REGEX    the window to wait for, by its title (_NET_WM_NAME, else WM_NAME);
                    default: the first window mapped
  --login TEXT      once that window is mapped, type TEXT into it and press Return
                    (XTest; digits and lower-case letters only) ...
  --then REGEX      ... and wait for the window of this title; the time counts from the
                    Return key
  --settle S        seconds to let it run after the last window before it is ended and
                    its memory taken (default 1)
  --timeout S       give up a run after S seconds (default 20)
  --warmup N        starts before the measured ones, shown but not counted (default 0):
                    the first GTK 3 program on a fresh X server probes the GL visuals
                    once and leaves them on the root window (GDK_VISUALS) for the rest

Prints one line per run and a last line
  median map=SECONDS [then=SECONDS] rss=MB runs=N [cold_map=SECONDS cold_rss=MB]
where map is start -> first window and then is Return -> second window; cold_ is the
first warm-up start. Not a test:
figures only. The program gets SIGTERM at the end of each run.
"""
import argparse
import ctypes
import os
import re
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class X:
    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.tst = ctypes.CDLL("libXtst.so.6")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XConnectionNumber.argtypes = [ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
            ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

        # A window may be gone before its title is read: ignore X errors instead of exiting.
        handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self._on_error = handler(lambda d, e: 0)
        lib.XSetErrorHandler(self._on_error)

        self.dpy = lib.XOpenDisplay(None)
        if not self.dpy:
            sys.exit("xmap: cannot open the display " + os.environ.get("DISPLAY", "(none)"))
        self.root = lib.XDefaultRootWindow(self.dpy)
        lib.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY_MASK)
        lib.XSync(self.dpy, 0)
        self.fd = lib.XConnectionNumber(self.dpy)
        self.net_wm_name = lib.XInternAtom(self.dpy, b"_NET_WM_NAME", 0)
        self.wm_name = lib.XInternAtom(self.dpy, b"WM_NAME", 0)
        self.event = (ctypes.c_long * 24)()

    def title(self, window):
        for atom in (self.net_wm_name, self.wm_name):
            kind, fmt = ctypes.c_ulong(), ctypes.c_int()
            count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            if self.lib.XGetWindowProperty(self.dpy, window, atom, 0, 1024, 0, 0, ctypes.byref(kind),
                                           ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                           ctypes.byref(data)) != 0:
                continue
            if data.value:
                raw = ctypes.string_at(data.value, count.value) if fmt.value == 8 else b""
                self.lib.XFree(data)
                if raw:
                    return raw.decode("utf-8", "replace")
        return ""

    def drain(self):
        while self.lib.XPending(self.dpy):
            self.lib.XNextEvent(self.dpy, self.event)

    def wait_for(self, pattern, deadline):
        """Time of the map of the first window whose title matches (any window: None)."""
        waiting = []  # mapped windows whose title did not match (yet): titles may come late
        while time.monotonic() < deadline:
            while self.lib.XPending(self.dpy):
                self.lib.XNextEvent(self.dpy, self.event)
                if ctypes.cast(self.event, ctypes.POINTER(ctypes.c_int))[0] != MAP_NOTIFY:
                    continue
                seen = time.monotonic()
                window = self.event[5]  # XMapEvent: type, serial, send_event, display, event, window
                if pattern is None or pattern.search(self.title(window)):
                    return seen, window
                waiting.append(window)
            for window in waiting:
                if pattern.search(self.title(window)):
                    return time.monotonic(), window
            select.select([self.fd], [], [], 0.005)
        return None, None

    def type_into(self, window, text):
        """Focus the window as a window manager would, type text; returns the Return time."""
        self.lib.XSetInputFocus(self.dpy, window, 1, 0)  # RevertToPointerRoot, CurrentTime
        for ch in text:
            code = self.lib.XKeysymToKeycode(self.dpy, ord(ch))
            self.tst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
            self.tst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.lib.XSync(self.dpy, 0)
        ret = self.lib.XKeysymToKeycode(self.dpy, 0xFF0D)  # XK_Return
        pressed = time.monotonic()
        self.tst.XTestFakeKeyEvent(self.dpy, ret, 1, 0)
        self.tst.XTestFakeKeyEvent(self.dpy, ret, 0, 0)
        self.lib.XFlush(self.dpy)
        return pressed


def child_of(pid):
    for _ in range(400):
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                kids = f.read().split()
            if kids:
                return int(kids[0])
        except FileNotFoundError:
            return None
        time.sleep(0.005)
    return None


def main():
    ap = argparse.ArgumentParser(usage=__doc__)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--window")
    ap.add_argument("--login")
    ap.add_argument("--then")
    ap.add_argument("--settle", type=float, default=1.0)
    ap.add_argument("--timeout", type=float, default=20.0)
    ap.add_argument("--warmup", type=int, default=0)
    ap.add_argument("program", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    program = a.program[1:] if a.program[:1] == ["--"] else a.program
    if not program or (a.login is None) != (a.then is None):
        ap.error("give PROGRAM, and --login with --then")
    first = re.compile(a.window) if a.window else None
    second = re.compile(a.then) if a.then else None

    x = X()
    maps, thens, rss, cold = [], [], [], None
    for run in range(1 - a.warmup, a.runs + 1):
        x.drain()
        with tempfile.NamedTemporaryFile(mode="r") as report:
            start = time.monotonic()
            timer = subprocess.Popen(["/usr/bin/time", "-v", "-o", report.name, *program],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            mapped, window = x.wait_for(first, start + a.timeout)
            then = None
            if mapped is not None and second is not None:
                pressed = x.type_into(window, a.login)
                shown, _ = x.wait_for(second, pressed + a.timeout)
                then = None if shown is None else shown - pressed
            if mapped is not None:
                time.sleep(a.settle)
            pid = child_of(timer.pid)
            if pid:
                os.kill(pid, signal.SIGTERM)
            try:
                timer.wait(10)
            except subprocess.TimeoutExpired:
                if pid:
                    os.kill(pid, signal.SIGKILL)
                timer.wait()
            m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read())
        label = f"run {run}" if run > 0 else "warm-up"
        if mapped is None or (second is not None and then is None):
            print(f"{label}: {'no window' if mapped is None else 'no second window'} "
                  f"within {a.timeout:g} s", flush=True)
            continue
        peak = int(m.group(1)) / 1024 if m else float("nan")
        line = f"{label}: mapped after {mapped - start:.3f} s"
        if then is not None:
            line += f", second window {then:.3f} s after Return"
        print(line + f", peak RSS {peak:.1f} MB", flush=True)
        if run <= 0:
            cold = cold or (mapped - start, peak)
            continue
        maps.append(mapped - start)
        if then is not None:
            thens.append(then)
        rss.append(peak)

    if not maps:
        print("median none")
        return 1
    line = f"median map={statistics.median(maps):.3f}"
    if thens:
        line += f" then={statistics.median(thens):.3f}"
    line += f" rss={statistics.median(rss):.1f} runs={len(maps)}"
    if cold:
        line += f" cold_map={cold[0]:.3f} cold_rss={cold[1]:.1f}"
    print(line)
    return 0 if len(maps) == a.runs else 1


if __name__ == "__main__":
    sys.exit(main())
