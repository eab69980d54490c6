#!/bin/bash
# plain-status.sh: the commands that the manager's start-up runs between the login and its
# window, in its order, from a plain script: the splash started, the update server's probe,
# Firebird's state and version, the splash ended. Prints the seconds they took.
set -u
start=$EPOCHREALTIME
/usr/bin/kelsplash > /dev/null 2>&1 &
ping update.tavrinel.ru -c4 > /dev/null 2>&1
systemctl is-active --quiet firebird
/opt/firebird/bin/firebird -z > /dev/null
pkill kelsplash
end=$EPOCHREALTIME
us=$(( (${end%.*} - ${start%.*}) * 1000000 + 10#${end#*.} - 10#${start#*.} ))
printf '%d.%03d\n' $((us / 1000000)) $((us / 1000 % 1000))
