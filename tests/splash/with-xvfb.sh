#!/bin/sh
# Runs a command against an X server of its own: Xvfb 1920 x 1080 x 24 on the first free display from
# :120 on (DISPLAY set for the command). The server goes when the command ends.
set -u
n=${XVFB_FIRST_DISPLAY:-120}
xvfb=
while [ -z "$xvfb" ]; do
    if [ "$n" -gt 600 ]; then
        echo "with-xvfb: no free display" >&2
        exit 1
    fi
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
        # -noreset: root properties (the X resources of a case) stay when a client disconnects.
        Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp -noreset >/dev/null 2>&1 &
        pid=$!
        tries=0
        while kill -0 "$pid" 2>/dev/null && [ $tries -lt 200 ]; do
            # Ready once its lock names it (another server may have won the display) and it answers.
            if [ -e "/tmp/.X$n-lock" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock")" = "$pid" ] \
                && xdpyinfo -display ":$n" >/dev/null 2>&1; then
                xvfb=$pid
                break
            fi
            tries=$((tries + 1))
            sleep 0.05
        done
        [ -n "$xvfb" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
    fi
    n=$((n + 1))
done
display=":$((n - 1))"
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null' EXIT
trap 'exit 130' INT TERM
DISPLAY=$display "$@"
