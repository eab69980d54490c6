#!/bin/bash
# window.sh WM_DELETE OUTPUT_DIR
#
# The real manager on a real X server: the password typed into the prompt, the main window's
# place and size on 1920 x 1080, a screenshot of every tab, the close question; and the ways
# the program ends before its window shows, each with its exit status. Screenshots go to
# OUTPUT_DIR/keldorn-window/. Starts /usr/bin/keldorn as root, so only inside the sandbox host:
#   kelhost --x --deb keldorn.deb --keep OUTPUT_DIR -- window.sh WM_DELETE OUTPUT_DIR

set -u

wm_delete=${1:?usage: window.sh WM_DELETE OUTPUT_DIR}
out=${2:?usage: window.sh WM_DELETE OUTPUT_DIR}/keldorn-window
work=$(mktemp -d)
failures=0
main_title='Менеджер баз данных Тавринел 3'

if [[ ${KELHOST-} != 1 || -z ${DISPLAY-} ]]; then
    echo "window.sh: not inside the sandbox host with a display; run it through kelhost --x" >&2
    exit 2
fi
mkdir -p "$out" && rm -f "$out"/*.png

. "$(dirname "${BASH_SOURCE[0]}")/../../support/checks.sh"

# window_named TITLE: the id of the visible window with exactly that title, if any.
window_named() {
    xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -1
}

shown() {
    [[ -n $(window_named "$1") ]]
}

wininfo() { # wininfo ID FIELD
    xwininfo -id "$1" 2> /dev/null | sed -n "s/^ *$2: *//p"
}

# The main window once it has its own size (Qt maps a small one for a moment before).
main_window_up() {
    local id
    id=$(window_named "$main_title")
    [[ -n $id && $(wininfo "$id" Width) == 1120 ]]
}

splash_running() {
    pgrep -x kelsplash > /dev/null
}

splash_gone() {
    ! splash_running
}

# start_manager [PREFIX...]: /usr/bin/keldorn in the background; its status goes to $work/rc.
start_manager() {
    rm -f "$work/rc"
    ("$@" /usr/bin/keldorn > "$work/out" 2> "$work/err"; echo $? > "$work/rc") &
}

ended() {
    [[ -s $work/rc ]]
}

exit_status() {
    cat "$work/rc" 2> /dev/null
}

shot() { # shot ID NAME
    import -window "$1" "$out/$2.png" || fail "no screenshot $2"
}

type_password() { # type_password TEXT [SHOT]: into the prompt (shot first as SHOT), then OK
    if ! wait_for 20 shown 'Пароль для входа'; then
        fail "no password prompt"
        return 1
    fi
    sleep 0.3
    [[ -n ${2-} ]] && shot "$(window_named 'Пароль для входа')" "$2"
    xdotool type --delay 30 -- "$1"
    xdotool key Return
}

# A warning box titled "Внимание!", shot as NAME and closed with OK.
answer_box() { # answer_box NAME KEY
    local box
    if ! wait_for 20 shown 'Внимание!'; then
        fail "$1: no box titled Внимание!"
        return 1
    fi
    box=$(window_named 'Внимание!')
    sleep 0.3
    shot "$box" "$1"
    xdotool key "$2"
}

# ---- the window ----------------------------------------------------------------------------

start_manager
type_password 40918273 login-prompt
if wait_for 30 main_window_up; then
    main=$(window_named "$main_title")
    pos="$(wininfo "$main" 'Absolute upper-left X'),$(wininfo "$main" 'Absolute upper-left Y')"
    size="$(wininfo "$main" Width)x$(wininfo "$main" Height)"
    [[ $pos == 410,82 ]] && pass "window at (410, 82)" || fail "window at ($pos), not (410, 82)"
    [[ $size == 1120x843 ]] && pass "window 1120 x 843" || fail "window $size, not 1120 x 843"
    wait_for 3 splash_gone && pass "splash ended" || fail "kelsplash still running with the window up"

    # The tab bar takes the focus on a click; the arrow keys then go from tab to tab.
    sleep 0.5
    xdotool mousemove --window "$main" 60 80 click 1
    names=(1-databases 2-schedule 3-product 4-melvaris 5-journal 6-information)
    previous=
    for i in "${!names[@]}"; do
        ((i > 0)) && xdotool key Right
        sleep 0.5
        shot "$main" "tab-${names[i]}"
        sum=$(md5sum < "$out/tab-${names[i]}.png")
        [[ $sum != "$previous" ]] || fail "tab ${names[i]} looks like the one before: the tab did not change"
        previous=$sum
    done
    pass "six tabs shot into $out"
    xdotool mousemove 0 0

    # Close button: No keeps the window, Yes ends the program with 0.
    "$wm_delete" "$main"
    if answer_box close-question Escape; then
        sleep 0.5
        if ended; then fail "the program ended after No"; else pass "No keeps the window"; fi
        main_window_up || fail "the window is gone after No"
    fi
    "$wm_delete" "$main"
    answer_box close-question-2 Return
    if wait_for 10 ended; then
        [[ $(exit_status) == 0 ]] && pass "Yes ends with 0" || fail "Yes ended with $(exit_status), not 0"
    else
        fail "the program did not end after Yes"
    fi
else
    fail "the main window did not come up: $(cat "$work/err")"
fi
ended || pkill -x keldorn

# ---- a start after a killed operation --------------------------------------------------------

# What a manual backup killed half-way leaves written down: the start puts it back and says so
# in a box over the main window, not before it.
printf 'networking\nfirebird\n' > /root/keldorn/settings/switched_off
start_manager
type_password 40918273
if wait_for 30 main_window_up; then
    if answer_box put-back Return; then
        pass "the put-back box came up over the main window"
        [[ -e /root/keldorn/settings/switched_off ]] && fail "the record of what was left off is still there"
    fi
    "$wm_delete" "$(window_named "$main_title")"
    answer_box close-question-3 Return
    wait_for 10 ended || fail "the program did not end after Yes"
else
    fail "after a killed operation the main window did not come up: $(cat "$work/err")"
fi
ended || pkill -x keldorn

# ---- ends before the window ----------------------------------------------------------------

# ends_with CASE STATUS: the program has ended with STATUS (or any but 0: "non-zero"), no
# splash left.
ends_with() {
    if wait_for 20 ended; then
        local got
        got=$(exit_status)
        if [[ $got == "$2" || ($2 == non-zero && $got != 0) ]]; then
            pass "$1: exit status $got"
        else
            fail "$1: exit status $got, not $2"
        fi
    else
        fail "$1: the program did not end"
        pkill -x keldorn
    fi
    wait_for 3 splash_gone || fail "$1: kelsplash left running"
}

start_manager
if type_password 00000000; then
    answer_box refused-password Return
    splash_running && fail "wrong password: the splash was started"
fi
ends_with "wrong password" 0

start_manager
wait_for 20 shown 'Пароль для входа' && xdotool key Escape
ends_with "cancelled prompt" 0
shown 'Внимание!' && fail "cancelled prompt: a box was shown"

start_manager setpriv --reuid=nobody --regid=nogroup --clear-groups
answer_box refused-not-root Return
ends_with "not root" 0

cp -a /root/keldorn/journal/upgrade "$work/upgrade"
rm /root/keldorn/journal/upgrade
box_or_end() {
    ended || shown 'Внимание!'
}
start_manager
type_password 40918273
wait_for 20 box_or_end
shown 'Внимание!' && fail "settings file missing: a box was shown"
ends_with "settings file missing" non-zero
grep -q /root/keldorn/journal/upgrade "$work/err" && pass "the report names the file" \
    || fail "standard error does not name the file: $(cat "$work/err")"
cp -a "$work/upgrade" /root/keldorn/journal/upgrade

# Refusals after the splash was started, with the probe answered at once: the box is on top,
# and a click of the pointer on its OK ends the program with 0 and leaves no splash. (No
# window manager: a splash mapped after the box would lie over it and take the click.)
click_ok() { # click_ok NAME: the box titled Внимание!, shot as NAME, its OK clicked
    local box w h
    if ! wait_for 20 shown 'Внимание!'; then
        fail "$1: no box titled Внимание!"
        return 1
    fi
    box=$(window_named 'Внимание!')
    sleep 1 # time for a late splash to map over it
    shot "$box" "$1"
    w=$(wininfo "$box" Width)
    h=$(wininfo "$box" Height)
    xdotool mousemove --window "$box" $((w - 50)) $((h - 25)) click 1
}
for refusal in no-firebird:/opt/firebird/bin/firebird no-bases:/var/bases/qvt3; do
    name=${refusal%%:*}
    place=${refusal#*:}
    mv "$place" "$work/away"
    start_manager
    type_password 40918273 && click_ok "refused-$name"
    ends_with "$name: OK clicked" 0
    mv "$work/away" "$place"
done

rm -rf "$work"
if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed; screenshots in $out"
