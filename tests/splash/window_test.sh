#!/bin/sh
# The program kelsplash itself, on the X server that with-xvfb.sh started (no window manager there):
# where and how its window shows, its density, how it ends, and screenshots into TEST_OUTPUT_DIR.
# Usage: with-xvfb.sh sh window_test.sh path/to/kelsplash
set -u
bin=$1
out=${TEST_OUTPUT_DIR:-.}
mkdir -p "$out"
IM=/usr/bin/convert
failures=0
case_name=
fail() {
    echo "[$case_name] failed: $*" >&2
    failures=$((failures + 1))
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts kelsplash as a child of this shell; sets $pid.
start() {
    "$bin" &
    pid=$!
}

# The id of $pid's mapped window, waiting up to 5 s; empty if none came.
mapped_window() {
    i=0
    while [ $i -lt 500 ]; do
        w=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
        [ -n "$w" ] && { echo "$w"; return; }
        kill -0 "$pid" 2>/dev/null || return
        sleep 0.01
        i=$((i + 1))
    done
}

# Ends kelsplash the way the manager does, by process name with the default signal (limited to this
# shell's children, so that no other kelsplash on the machine is touched), and checks that it went at once.
end_by_name() {
    t0=$(now_ms)
    pkill -x -P $$ kelsplash || fail "no process named kelsplash among this shell's children"
    wait "$pid" 2>/dev/null
    status=$?
    t=$(($(now_ms) - t0))
    [ "$status" -eq 143 ] || fail "exit status $status, want 143 (ended by SIGTERM)"
    [ "$t" -lt 1000 ] || fail "took $t ms to end"
}

geometry() { # window id -> "x y width height"
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4}
                             /^  Width/{w=$2} /^  Height/{h=$2} END{print x, y, w, h}'
}

pixel() { # file x y -> "r g b" (0..255)
    $IM "$1" -format '%[fx:int(255*p{'"$2,$3"'}.r)] %[fx:int(255*p{'"$2,$3"'}.g)] %[fx:int(255*p{'"$2,$3"'}.b)]' info:
}

# Screenshot of the whole screen and of the window alone.
shoot() { # name x y w h
    import -window root "$out/$1-screen.png"
    $IM "$out/$1-screen.png" -crop "$4x$5+$2+$3" +repage "$out/$1.png"
}

# The window at a density: position, size, no frame, caption, icon, pictures drawn.
window_case() { # name expected-"x y w h"
    case_name=$1
    start
    w=$(mapped_window)
    if [ -z "$w" ]; then
        fail "no window mapped"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return
    fi
    t_mapped=$(now_ms)
    g=$(geometry "$w")
    [ "$g" = "$2" ] || fail "window at \"$g\", want \"$2\""
    set -- $2
    wx=$1; wy=$2; ww=$3; wh=$4

    hints=$(xprop -id "$w" _MOTIF_WM_HINTS)
    case $hints in
        *"= 0x2, 0x0,"*) ;;
        *) fail "no borderless hint: $hints" ;;
    esac
    [ "$(xprop -id "$w" _NET_WM_NAME)" = '_NET_WM_NAME(UTF8_STRING) = "Менеджер баз данных Тавринел 3"' ] \
        || fail "caption: $(xprop -id "$w" _NET_WM_NAME)"
    case $(xprop -id "$w" WM_CLASS) in
        *'"kelsplash", "Kelsplash"'*) ;;
        *) fail "class: $(xprop -id "$w" WM_CLASS)" ;;
    esac
    icons=$(xprop -id "$w" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ';')
    [ "$icons" = "Icon (96 x 96);" ] || fail "window icons: $icons"
    [ "$(pgrep -x -P $$ kelsplash)" = "$pid" ] || fail "process not named kelsplash"

    # A few ticks in, for the screenshot's line of dashes.
    sleep_ms=$((1250 - ($(now_ms) - t_mapped)))
    [ $sleep_ms -gt 0 ] && sleep "$(awk "BEGIN{print $sleep_ms/1000}")"
    shoot "kelsplash-$case_name" "$wx" "$wy" "$ww" "$wh"
    shot="$out/kelsplash-$case_name.png"
    # The background's dark blue in a corner, the light emblem in the middle, nothing outside.
    set -- $(pixel "$shot" 2 2)
    [ "$3" -gt "$1" ] && [ "$3" -gt 30 ] && [ "$3" -lt 140 ] || fail "corner is $* (no dark blue background)"
    set -- $(pixel "$shot" $((ww / 2)) $((wh / 2)))
    [ "$1" -gt 100 ] && [ "$3" -gt 180 ] || fail "middle is $* (no emblem)"
    set -- $(pixel "$out/kelsplash-$case_name-screen.png" $((wx - 2)) $((wy - 2)))
    [ "$*" = "0 0 0" ] || fail "outside the window is $*"

    end_by_name
}

case_name="no display"
t0=$(now_ms)
err=$(env -u DISPLAY timeout 5 "$bin" 2>&1)
status=$?
t=$(($(now_ms) - t0))
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "exit status $status"
[ "$t" -lt 2000 ] || fail "took $t ms"
case $err in *"cannot open display"*) ;; *) fail "said: $err" ;; esac

window_case 96dpi "800 420 320 240"

# A density set among the X resources, as the desktop does.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	144
"
window_case 144dpi "720 360 480 360"
xprop -root -remove RESOURCE_MANAGER

# The default termination signal ends it at any point: before its window shows, while it shows, later.
for delay in 0.05 0.3 2.2; do
    case_name="SIGTERM after $delay s"
    start
    sleep "$delay"
    end_by_name
done

[ $failures -eq 0 ] && echo "all checks passed" || echo "$failures check(s) failed" >&2
[ $failures -eq 0 ]
