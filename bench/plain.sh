#!/bin/bash
# plain.sh backup TARGET | restore FOLDER  [gbak | whole | whole-without-window]
#
# What the manager does for a manual backup of all four databases or for a restore, from a
# plain script, for the figures that the manager is measured against:
#   gbak                  the gbak calls alone: same programs, arguments, password on standard
#                         input, output appended to the same log, the files made and moved
#                         as the manager does (written in a staging folder that only root
#                         reaches, then renamed into place);
#   whole                 the same with the manager's other commands around them in its order:
#                         the progress window up for the whole operation, networking off and
#                         on, Firebird stopped (and probed, for a restore) and started, the
#                         chown of the databases after a restore;
#   whole-without-window  as whole, /bin/true in place of the progress window: what showing
#                         the window costs the operation.
# Prints the seconds; exits non-zero when a gbak call failed.
set -u
mode=${1-} folder=${2-} what=${3-gbak}
[[ ( $mode == backup || $mode == restore ) && -n $folder && $what =~ ^(gbak|whole|whole-without-window)$ ]] || {
    echo "usage: plain.sh backup TARGET | restore FOLDER [gbak|whole|whole-without-window]" >&2
    exit 2
}
D=$(< /root/keldorn/settings/db_address)
P=$(< /root/keldorn/settings/db_password)
log=/root/keldorn/settings/logs
gbak=/opt/firebird/bin/gbak
window=/usr/bin/kelbusy
[[ $what == whole-without-window ]] && window=/bin/true

gbak_calls() {
    local X staging
    if [[ $mode == backup ]]; then
        staging=$(mktemp -d "$folder/.keldorn-backup.XXXXXX") || return 1
        local name
        name=qvt_backup_$(date +%Y.%m.%d-%H.%M.%S)
        mkdir -- "$staging/$name" || return 1
        for X in BASE BLOB BIN DOC; do
            [[ -e $D$X.FDB ]] || continue
            printf '%s\n' "$P" | "$gbak" -b -t -v -USER SYSDBA -FETCH_PASSWORD stdin "$D$X.FDB" "$staging/$name/$X.FBK" >> "$log" ||
                return 1
        done
        chmod -R 777 -- "$staging/$name" && mv -T -- "$staging/$name" "$folder/$name" && rmdir -- "$staging"
    else
        staging=$(mktemp -d "${D%/*/}/.keldorn-restore.XXXXXX") || return 1
        for X in BASE BLOB BIN DOC; do
            [[ -e $folder/$X.FBK ]] || continue
            printf '%s\n' "$P" | "$gbak" -c -v -REP -USER SYSDBA -FETCH_PASSWORD stdin "$folder/$X.FBK" "$staging/$X.FDB" >> "$log" &&
                chown firebird:firebird -- "$staging/$X.FDB" && mv -f -- "$staging/$X.FDB" "$D$X.FDB" || return 1
        done
        rmdir -- "$staging"
    fi
}

start=$EPOCHREALTIME
if [[ $what == gbak ]]; then
    gbak_calls || exit 1
else
    "$window" > /dev/null 2>&1 &
    nmcli networking off
    service firebird stop
    if [[ $mode == backup ]]; then
        gbak_calls || exit 1
        service firebird start
        pkill kelbusy
        nmcli networking on
    else
        systemctl is-active --quiet firebird
        gbak_calls || exit 1
        pkill kelbusy
        nmcli networking on
        /bin/sh -c 'chown -R firebird:firebird /var/bases/qvt3/*.FDB'
        service firebird start
    fi
fi
end=$EPOCHREALTIME
# $EPOCHREALTIME is seconds.microseconds
us=$(( (${end%.*} - ${start%.*}) * 1000000 + 10#${end#*.} - 10#${start#*.} ))
printf '%d.%03d\n' $((us / 1000000)) $((us / 1000 % 1000))
