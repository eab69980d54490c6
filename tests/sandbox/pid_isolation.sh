#!/bin/bash
# The host has its own PIDs: pkill and kill inside reach nothing outside; whatever runs in
# the host ends with it; the host exits with its command's status.
. "$(dirname -- "$0")/lib.sh"

marker=kelhost-pid-probe-$$-$RANDOM
bash -c "exec -a $marker sleep 300" &
outside=$!
sleep 0.2

cat > "$scratch/inside.sh" << EOF_INSIDE
pkill -f $marker
pkill -KILL -f $marker
kill -KILL $outside 2>/dev/null
[[ \$(cat /proc/1/comm) == bash ]] || echo "PID 1 is not the host's init"
n=\$(ps -e --no-headers | wc -l)
((n < 10)) || echo "host sees \$n processes"
# Left behind on purpose: must end with the host.
setsid bash -c "exec -a $marker-inside sleep 300" < /dev/null > /dev/null 2>&1 &
exit 0
EOF_INSIDE
out=$("$KELHOST" -- bash "$scratch/inside.sh" 2>&1)
check "host exit status" test $? = 0
[[ -z $out ]] || fail "inside: $out"
kill -0 "$outside" 2>/dev/null || fail "pkill inside the host ended a process outside"
for ((k = 0; k < 50; k++)); do pgrep -f "$marker-inside" > /dev/null || break; sleep 0.1; done
! pgrep -f "$marker-inside" > /dev/null || fail "a process of the host outlived it"
kill "$outside"
wait "$outside" 2>/dev/null

# A host killed from outside (a test's time limit) takes its processes with it.
timeout -s KILL 2 "$KELHOST" -- bash -c "exec -a $marker-killed sleep 300"
for ((k = 0; k < 50; k++)); do pgrep -f "$marker-killed" > /dev/null || break; sleep 0.1; done
! pgrep -f "$marker-killed" > /dev/null || fail "a killed host left its command running"

# The command's exit status, whatever it is.
for want in 0 1 3 42 125; do
    "$KELHOST" -- bash -c "exit $want"
    check "exit status $want passed through" test $? = "$want"
done
"$KELHOST" -- bash -c 'kill -TERM $$'
check "status of a command ended by a signal" test $? = 143
"$KELHOST" -- /nonexistent/program 2>/dev/null
check "missing command" test $? = 127
finish
