#!/bin/bash
# kelbusy_sandbox.sh KELBUSY
#
# What the progress window does on a real X server with the stand-in terminal:
# placement, the animation, the refused close, the terminals the button starts, and
# the end by name. Writes under /root and starts fly-term, so it runs only inside
# the sandbox host:  kelhost --x -- tests/progress/kelbusy_sandbox.sh /path/to/kelbusy

set -u

kelbusy=${1:?usage: kelbusy_sandbox.sh KELBUSY}
calls=/var/log/kelhost/calls.log
logs=/root/keldorn/settings/logs
gears=/root/keldorn/img/gears.gif
terminal_call='fly-term -e tail -f /root/keldorn/settings/logs'
work=$(mktemp -d)
failures=0

if [[ ${KELHOST-} != 1 || ! -r /usr/lib/kelhost/record.sh ]]; then
    echo "kelbusy_sandbox: not inside the sandbox host; run it through kelhost --x" >&2
    exit 2
fi
if [[ -z ${DISPLAY-} ]]; then
    echo "kelbusy_sandbox: no X display; run it through kelhost --x" >&2
    exit 2
fi

# pkill kelbusy, like the manager's, ends every process whose name holds "kelbusy":
# this script's own name would be one of them.
printf 'window-check' > "/proc/$$/comm"

. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

visible_windows() {
    xdotool search --onlyvisible --classname '^kelbusy$' 2>/dev/null
}

window_count_is() {
    [[ $(visible_windows | grep -c .) == "$1" ]]
}

kelbusy_running() {
    pgrep -x kelbusy > /dev/null
}

kelbusy_gone() {
    ! kelbusy_running
}

wininfo() { # wininfo ID FIELD: one line of xwininfo, e.g. "Absolute upper-left X"
    xwininfo -id "$1" | sed -n "s/^ *$2: *//p"
}

title_of() {
    xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

terminal_calls() {
    grep -cxF -- "$terminal_call" "$calls" 2>/dev/null
}

terminals_alive() {
    pgrep -x fly-term | grep -c .
}

terminal_calls_reach() {
    (($(terminal_calls) >= $1))
}

terminals_reach() {
    (($(terminals_alive) >= $1))
}

# The two-frame animation shows both of its colours within a second, each as a
# full 25 x 25 square.
animation_moves() {
    local id=$1 i colours seen_red='' seen_green=''
    for ((i = 0; i < 12; i++)); do
        import -window "$id" "$work/shot.png" 2> /dev/null
        colours=$(convert "$work/shot.png" -depth 8 -format %c histogram:info:- 2> /dev/null)
        grep -qiE '^ *625: .* #FF0000( |$)' <<< "$colours" && seen_red=1
        grep -qiE '^ *625: .* #00FF00( |$)' <<< "$colours" && seen_green=1
        [[ -n $seen_red && -n $seen_green ]] && return 0
        sleep 0.08
    done
    return 1
}

# A close request as the window manager's close button sends it.
request_close() {
    python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

display = x.XOpenDisplay(None)
window = int(sys.argv[1], 0)
event = ClientMessage(type=33, window=window, format=32,
                      message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
EOF
}

# The window of kelbusy other than the main one: its warning box.
box_window() {
    visible_windows | grep -vx -- "$main" | head -n 1
}

open_box() {
    request_close "$main"
    wait_for 5 window_count_is 2 || return 1
    box=$(box_window)
    [[ -n $box ]]
}

# --- the settings tree parts the window reads; a looping red/green animation
mkdir -p "${logs%/*}" "${gears%/*}" "${calls%/*}"
touch "$logs"
convert -size 25x25 -delay 20 xc:'#FF0000' xc:'#00FF00' -loop 0 "$gears"
: > "$calls"

"$kelbusy" 2> "$work/kelbusy.err" &
if ! wait_for 10 window_count_is 1; then
    echo "FAIL: no window of kelbusy appeared"
    cat "$work/kelbusy.err"
    exit 1
fi
main=$(visible_windows)

# --- placement, size and title
read -r screen_w screen_h < <(xwininfo -root | awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
want_x=$((screen_w / 2 - 200))
want_y=$((screen_h / 2 - 55 - 48))
got="$(wininfo "$main" 'Absolute upper-left X'),$(wininfo "$main" 'Absolute upper-left Y') $(wininfo "$main" Width)x$(wininfo "$main" Height)"
if [[ $got == "$want_x,$want_y 400x110" ]]; then
    pass "placed at $got on ${screen_w}x$screen_h"
else
    fail "on ${screen_w}x$screen_h the window is at $got, not $want_x,$want_y 400x110"
fi

hints=$(xprop -id "$main" WM_NORMAL_HINTS)
if grep -q 'minimum size: 400 by 110' <<< "$hints" && grep -q 'maximum size: 400 by 110' <<< "$hints"; then
    pass "the window manager is told it cannot be resized"
else
    fail "size hints are not fixed at 400x110: $hints"
fi

title=$(title_of "$main")
if [[ $title == "ГИС Верталун" ]]; then
    pass "title"
else
    fail "title is '$title'"
fi

if animation_moves "$main"; then
    pass "the animation plays at 25x25"
else
    fail "the animation does not move (or is not 25x25)"
fi

if [[ -n ${TEST_OUTPUT_DIR-} ]]; then
    import -window "$main" "$TEST_OUTPUT_DIR/kelbusy-x11.png" 2> /dev/null
fi

# --- close requests: a warning each time, and the window stays
for attempt in 1 2; do
    if ! open_box; then
        fail "close request $attempt showed no warning box"
        continue
    fi
    box_title=$(title_of "$box")
    if [[ $attempt == 1 && -n ${TEST_OUTPUT_DIR-} ]]; then
        import -window "$box" "$TEST_OUTPUT_DIR/kelbusy-x11-warning.png" 2> /dev/null
    fi
    [[ $box_title == "Внимание!" ]] || fail "warning box $attempt is titled '$box_title'"
    xdotool windowfocus "$box" sleep 0.1 key Return 2> /dev/null
    if wait_for 5 window_count_is 1 && [[ $(visible_windows) == "$main" ]]; then
        pass "close request $attempt: warning, then the window stays"
    else
        fail "after warning $attempt the windows are: $(visible_windows | tr '\n' ' ')"
    fi
done
if animation_moves "$main"; then
    pass "the animation still moves after the warnings"
else
    fail "the animation stopped after the warnings"
fi

# --- two clicks, two terminals
for click in 1 2; do
    xdotool mousemove --window "$main" 200 90 click 1
    wait_for 5 terminal_calls_reach "$click" || true
    sleep 0.3
done
n_calls=$(terminal_calls)
wait_for 5 terminals_reach 2 || true
n_alive=$(terminals_alive)
if [[ $n_calls == 2 && $n_alive == 2 ]]; then
    pass "two clicks started two terminals on the log"
else
    fail "two clicks: $n_calls terminal calls, $n_alive terminals running"
    cat "$calls"
fi
if kelbusy_running; then
    pass "the window runs on while its terminals are open"
else
    fail "kelbusy ended after the clicks"
fi

# --- the end by name, with the warning box open: both go, the terminals stay
open_box || fail "no warning box before pkill"
pkill kelbusy
if wait_for 3 kelbusy_gone && wait_for 3 window_count_is 0; then
    pass "pkill kelbusy ends the window and its warning box"
else
    fail "after pkill kelbusy: process running: $(pgrep -x kelbusy), windows: $(visible_windows | tr '\n' ' ')"
fi
sleep 0.3
n_alive=$(terminals_alive)
n_tails=$(pgrep -fx "tail -f $logs" | grep -c .)
if [[ $n_alive == 2 && $n_tails == 2 ]]; then
    pass "both terminals still follow the log"
else
    fail "after pkill kelbusy: $n_alive terminals, $n_tails tails running"
fi

if [[ -s $work/kelbusy.err ]]; then
    echo "--- kelbusy stderr"
    cat "$work/kelbusy.err"
fi

# The host ends the terminals with everything else when this script returns.
rm -rf "$work"
if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
