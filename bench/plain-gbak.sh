#!/bin/bash
# plain-gbak.sh backup TARGET | restore FOLDER
#
# The gbak calls that the manager makes for a manual backup of all four databases or for a
# restore, from a plain script, for the figure that the manager is measured against: same
# programs, same arguments, same password on standard input, output appended to the same log.
# A restore goes, like the manager's, into a new file beside the live one, renamed into place.
# Prints the seconds that the calls took; exits non-zero when a gbak call failed.
set -u
mode=${1-} folder=${2-}
[[ ( $mode == backup || $mode == restore ) && -n $folder ]] || {
    echo "usage: plain-gbak.sh backup TARGET | restore FOLDER" >&2
    exit 2
}
D=$(< /root/keldorn/settings/db_address)
P=$(< /root/keldorn/settings/db_password)
log=/root/keldorn/settings/logs
gbak=/opt/firebird/bin/gbak

start=$EPOCHREALTIME
for X in BASE BLOB BIN DOC; do
    if [[ $mode == backup ]]; then
        [[ -e $D$X.FDB ]] || continue
        printf '%s\n' "$P" | "$gbak" -b -t -v -USER SYSDBA -FETCH_PASSWORD stdin "$D$X.FDB" "$folder/$X.FBK" >> "$log" ||
            exit 1
    else
        [[ -e $folder/$X.FBK ]] || continue
        printf '%s\n' "$P" | "$gbak" -c -v -REP -USER SYSDBA -FETCH_PASSWORD stdin "$folder/$X.FBK" "$D$X.FDB.restoring" >> "$log" &&
            mv -- "$D$X.FDB.restoring" "$D$X.FDB" || exit 1
    fi
done
end=$EPOCHREALTIME
# $EPOCHREALTIME is seconds.microseconds
us=$(( (${end%.*} - ${start%.*}) * 1000000 + 10#${end#*.} - 10#${start#*.} ))
printf '%d.%03d\n' $((us / 1000000)) $((us / 1000 % 1000))
