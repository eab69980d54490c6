#!/bin/bash
# plain-frame.sh backup|restore FOLDER
#
# The commands that the manager runs around its gbak calls, in its order, without the gbak
# calls, from a plain script: the progress window, networking off and on, Firebird stopped
# and started, and mkdir and chmod (backup) or the chown of the databases (restore). What
# the manager takes beyond plain-gbak.sh and this is its own code. Prints the seconds.
set -u
mode=${1-} folder=${2-}
[[ ( $mode == backup || $mode == restore ) && -n $folder ]] || {
    echo "usage: plain-frame.sh backup|restore FOLDER" >&2
    exit 2
}
start=$EPOCHREALTIME
/usr/bin/kelbusy > /dev/null 2>&1 &
nmcli networking off
service firebird stop
if [[ $mode == backup ]]; then
    mkdir -- "$folder/frame"
    chmod -R 777 -- "$folder/frame/"
    service firebird start
    pkill kelbusy
    nmcli networking on
else
    pkill kelbusy
    nmcli networking on
    /bin/sh -c 'chown -R firebird:firebird /var/bases/qvt3/*.FDB'
    service firebird start
fi
end=$EPOCHREALTIME
us=$(( (${end%.*} - ${start%.*}) * 1000000 + 10#${end#*.} - 10#${start#*.} ))
printf '%d.%03d\n' $((us / 1000000)) $((us / 1000 % 1000))
