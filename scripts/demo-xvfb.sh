#!/bin/bash
# Inside the demo host under Xvfb: log in, wait for the main window, photograph each tab.
set -u
out=$1
/usr/bin/keldorn &
pid=$!
for _ in $(seq 100); do xdotool search --name '^Пароль для входа$' > /dev/null 2>&1 && break; sleep 0.1; done
import -window root "$out/login.png"
xdotool type --delay 10 40918273
xdotool key Return
win=
for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --name '^Менеджер баз данных Тавринел 3$' 2>/dev/null | head -1)
    [[ -n $win ]] && break
    sleep 0.1
done
[[ -n $win ]] || { echo "demo: the main window did not appear" >&2; kill $pid; exit 1; }
sleep 1
# Focus the tab bar (its first tab) so that Ctrl+Tab walks the pages.
# Without a window manager the window stands where it placed itself: (410, 82) on 1920 x 1080.
xdotool mousemove $((410 + 80)) $((82 + 78)) click 1
sleep 0.3
tabs=(databases schedule product melvaris journal about)
for i in "${!tabs[@]}"; do
    import -window root "$out/tab-$i-${tabs[i]}.png"
    xdotool key ctrl+Tab
    sleep 0.5
done
kill $pid 2> /dev/null
wait $pid 2> /dev/null
ls "$out"
