#!/bin/bash
# The stand-ins record every call as one line that gives the arguments back unchanged,
# whatever they hold, and the fail file makes chosen calls fail without their effect.
. "$(dirname -- "$0")/lib.sh"

cat > "$scratch/inside.sh" << 'EOF_INSIDE'
problems=0
bad() { echo "$*"; problems=$((problems + 1)); }

# --- recording: hostile arguments, one line per call, eval gives the argv back ---
hostile=(
    "/home/a b/c"
    $'two\nlines'
    $'tab\there'
    "quote\"double"
    "it's"
    '$HOME `id` $(id)'
    'back\slash'
    ''
    '-k'
    'firebird3.0-*'
    'Тавринел 3 «Ёлка»'
    ' lead and trail '
)
calls=(
    "gedit"
    "fly-term -e"
    "apt -y remove"
    "apt-get install"
    "ping"
    "nmcli"
    "systemctl"
    "service"
    "/etc/init.d/cron"
    "/opt/firebird/bin/firebird"
)
: > "$KELHOST_CALLS"
expected=()
for c in "${calls[@]}"; do
    read -r -a words <<< "$c"
    "${words[@]}" "${hostile[@]}" > /dev/null 2>&1 < /dev/null &
    wait $!
    expected+=("$c")
done
n=$(wc -l < "$KELHOST_CALLS")
((n == ${#calls[@]})) || bad "calls log has $n lines for ${#calls[@]} calls"
i=0
while IFS= read -r line; do
    read -r -a words <<< "${expected[i]}"
    eval "got=($line)"
    want=("${words[@]}" "${hostile[@]}")
    # fly-term's and the others' names: the log uses the name the manager calls.
    if [[ ${#got[@]} != "${#want[@]}" ]]; then
        bad "call $i: ${#got[@]} words back, ${#want[@]} given: $line"
    else
        for j in "${!want[@]}"; do
            [[ ${got[j]} == "${want[j]}" ]] || bad "call $i word $j: got [${got[j]}] want [${want[j]}]"
        done
    fi
    i=$((i + 1))
done < "$KELHOST_CALLS"

# Provisioning and the start of the host are not in the log of a fresh host: checked outside.

# --- fail file: prefix, status after TAB, no effect, others unaffected ---
printf '%s\n' 'service firebird stop' $'nmcli networking off\t7' '/opt/firebird/bin/gbak -b' \
    '/etc/init.d/rc-melvaris-default stop' > /etc/kelhost/fail
: > "$KELHOST_CALLS"
mkdir -p /home/out
# command | status wanted | check after
cases=(
    "service firebird stop|1|systemctl is-active --quiet firebird"
    "nmcli networking off|7|test \"\$(nmcli networking)\" = enabled"
    "/opt/firebird/bin/gbak -b -USER SYSDBA -PASS x /var/bases/qvt3/BIN.FDB /home/out/BIN.FBK|1|test ! -e /home/out/BIN.FBK"
    "/etc/init.d/rc-melvaris-default stop|1|test -e /home/melvaris/melvaris-default/process.id"
    "service firebird start|0|systemctl is-active --quiet firebird"
    "nmcli networking on|0|test \"\$(nmcli networking)\" = enabled"
    "/opt/firebird/bin/gbak -c -REP -USER SYSDBA -PASS x /home/out/none.FBK /home/out/X.FDB|1|true"
    "systemctl is-active --quiet firebird|0|true"
)
for c in "${cases[@]}"; do
    IFS='|' read -r cmd want after <<< "$c"
    read -r -a words <<< "$cmd"
    "${words[@]}" > /dev/null 2>&1
    got=$?
    [[ $got == "$want" ]] || bad "$cmd: exit $got, want $want"
    eval "$after" || bad "$cmd: effect check '$after' failed"
done
# A failed call is still recorded, once.
n=$(grep -c '^service firebird stop$' "$KELHOST_CALLS")
((n == 1)) || bad "failed call recorded $n times"
# gbak -c on a missing backup fails in real gbak (not the fail file): the wrapper ran it.
grep -q '^/opt/firebird/bin/gbak -c ' "$KELHOST_CALLS" || bad "gbak -c not recorded"
rm -f /etc/kelhost/fail

# --- service stand-ins that keep state ---
/etc/init.d/rc-melvaris-default stop > /dev/null
[[ ! -e /home/melvaris/melvaris-default/process.id ]] || bad "stop left process.id"
! pgrep -x melvaris > /dev/null || bad "stop left the program running"
/usr/bin/zq_restart > /dev/null
[[ -e /home/melvaris/melvaris-default/process.id ]] || bad "watchdog did not restart Melvaris"
pgrep -x melvaris > /dev/null || bad "watchdog started no program"
grep -q 'перезапуск' /var/log/zq_restart.log || bad "watchdog wrote no log line"
lines=$(wc -l < /var/log/zq_restart.log)
/usr/bin/zq_restart
[[ $(wc -l < /var/log/zq_restart.log) == "$lines" ]] || bad "watchdog logged although Melvaris runs"
fuser -k /home/melvaris/melvaris/melvaris > /dev/null 2>&1
for ((k = 0; k < 50; k++)); do pgrep -x melvaris > /dev/null || break; sleep 0.1; done
! pgrep -x melvaris > /dev/null || bad "fuser -k left the program running"
[[ -e /home/melvaris/melvaris-default/process.id ]] || bad "fuser -k removed process.id"

nmcli networking off
ping -c4 host > /dev/null 2>&1 && bad "ping answered with networking off"
nmcli networking on
ping -c4 host > /dev/null || bad "ping failed with networking on"

# gedit: returns at once unless told to wait; waits until released.
gedit /x || bad "gedit failed"
: > /etc/kelhost/gedit-wait
gedit "/home/melvaris/melvaris-default/settings.ini" &
g=$!
for ((k = 0; k < 100; k++)); do [[ -e /run/kelhost/gedit.open ]] && break; sleep 0.05; done
[[ $(cat /run/kelhost/gedit.open) == /home/melvaris/melvaris-default/settings.ini ]] || bad "gedit.open"
sleep 0.2
kill -0 "$g" 2>/dev/null || bad "gedit did not wait"
: > /run/kelhost/gedit.release
wait "$g" || bad "released gedit failed"

# fly-term stays open with its command, showing its output.
echo "строка лога" > /tmp/oplog
fly-term -e tail -f /tmp/oplog &
t=$!
# Under load the terminal takes its time to show the line: wait up to 10 s.
for ((i = 0; i < 100; i++)); do
    grep -qs "строка лога" "/var/log/kelhost/fly-term/$t.out" && break
    sleep 0.1
done
kill -0 "$t" 2>/dev/null || bad "fly-term ended"
grep -q "строка лога" "/var/log/kelhost/fly-term/$t.out" || bad "fly-term transcript"
pgrep -x tail > /dev/null || bad "tail not running under fly-term"

exit $((problems > 0))
EOF_INSIDE

"$KELHOST" -- bash "$scratch/inside.sh"
check "stand-in checks inside the host" test $? = 0

# A fresh host's log is empty when the command starts: the host's own set-up is not in it.
echo 'service firebird stop; nmcli networking on' > "$scratch/setup.sh"
out=$("$KELHOST" --setup "$scratch/setup.sh" -- cat /var/log/kelhost/calls.log)
check "host with setup exit status" test $? = 0
check "calls log empty at start (got: $out)" test -z "$out"
# The log saved for checks outside the host.
"$KELHOST" --save-calls "$scratch/calls.txt" -- bash -c 'nmcli networking off; gedit "a b"; exit 3'
check "--save-calls keeps the status" test $? = 3
check "--save-calls copy" test "$(cat "$scratch/calls.txt" 2>/dev/null)" = "$(printf '%s\n' 'nmcli networking off' 'gedit a\ b')"
# --fail writes the same fail file.
"$KELHOST" --fail $'service firebird start\t4' -- service firebird start
check "--fail status" test $? = 4
finish
