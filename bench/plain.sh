#!/bin/bash
# plain.sh backup TARGET | restore FOLDER  [gbak | whole | whole-without-window]
#
# What the manager does for a manual backup of all four databases or for a restore, from a
# plain script, for the figures that the manager is measured against:
#   gbak                  the gbak calls alone, made as the manager makes them: the same
#                         programs and arguments, gbak run as kelgbak with the group firebird
#                         (setpriv), the password
#                         on a descriptor of an unnamed file, the files made and flushed as the
#                         manager does. Backup: the folder qvt_backup_<stamp> made fresh in the
#                         target (0700), each X.FBK made fresh there (noclobber: O_EXCL) and
#                         written by gbak as its standard output, gbak's listing (its standard
#                         error then) through a pipe into the operations log; after each gbak
#                         the file flushed (fsync: `sync FILE`) and opened to everyone; at the
#                         end the folder opened to everyone, the folder and the target flushed.
#                         Restore: each backup opened once before anything else; a private
#                         folder D/.keldorn-restore.<random> made (0700, given to kelgbak);
#                         gbak reads the backup on its standard input and the password on
#                         descriptor 3, writes X.FDB there, its output through a pipe into the
#                         log; the new file given to firebird (0660), flushed, renamed over
#                         D/X.FDB, D flushed, the private folder removed;
#   whole                 the same with the manager's other commands around them in its order:
#                         the progress window up for the whole operation, networking off and
#                         on, Firebird stopped (and probed, for a restore) and started;
#   whole-without-window  as whole, /bin/true in place of the progress window: what showing
#                         the window costs the operation.
# Prints the seconds; exits non-zero when a gbak call failed.
set -u -o pipefail -o noclobber
mode=${1-} folder=${2-} what=${3-gbak}
[[ ( $mode == backup || $mode == restore ) && -n $folder && $what =~ ^(gbak|whole|whole-without-window)$ ]] || {
    echo "usage: plain.sh backup TARGET | restore FOLDER [gbak|whole|whole-without-window]" >&2
    exit 2
}
D=$(< /root/keldorn/settings/db_address)
P=$(< /root/keldorn/settings/db_password)
dbdir=${D%/}
log=/root/keldorn/settings/logs
gbak=/opt/firebird/bin/gbak
gbakas=(setpriv --reuid=kelgbak --regid=firebird --clear-groups --)
window=/usr/bin/kelbusy
[[ $what == whole-without-window ]] && window=/bin/true

# The password as the manager hands it over: an unnamed file, one line. Each gbak opens it
# afresh (/dev/fd/N: its own offset), as a backup's standard input or a restore's descriptor
# 3; gbak runs as kelgbak, so the file's mode lets that account open it. Made before the clock
# starts: the manager's is a memfd, made in no time.
pwdir=$(mktemp -d) || exit 1
printf '%s\n' "$P" > "$pwdir/password" && chmod 644 -- "$pwdir/password" && exec {pw}< "$pwdir/password" || exit 1
rm -rf -- "$pwdir"

letters=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789
unused_name() { # unused_name PREFIX: into $temp, PREFIX and 12 random letters, a name not taken in D
    local i
    while :; do
        temp=$1
        for ((i = 0; i < 12; i++)); do temp+=${letters:SRANDOM % 62:1}; done
        [[ -e $dbdir/$temp || -L $dbdir/$temp ]] || return 0
    done
}

backup_calls() {
    local X name into
    printf -v name 'qvt_backup_%(%Y.%m.%d-%H.%M.%S)T' -1
    into=$folder/$name
    [[ ! -e $into ]] && mkdir -m 700 -- "$into" || return 1
    for X in BASE BLOB BIN DOC; do
        [[ -e $D$X.FDB ]] || continue
        # stderr to the pipe, stdout to the new file (noclobber: made fresh).
        "${gbakas[@]}" "$gbak" -b -t -v -USER SYSDBA -FETCH_PASSWORD stdin "$D$X.FDB" stdout \
            < "/dev/fd/$pw" 2>&1 > "$into/$X.FBK" | cat >> "$log" || return 1
        sync -- "$into/$X.FBK" && chmod 777 -- "$into/$X.FBK" || return 1
    done
    chmod 777 -- "$into" && sync -- "$into" "$folder"
}

held=()  # "X FD": the backups found, opened once
hold_backups() {
    local X fd
    for X in BASE BLOB BIN DOC; do
        [[ -e $folder/$X.FBK ]] || continue
        exec {fd}< "$folder/$X.FBK" || return 1
        [[ -f /dev/fd/$fd ]] || return 1
        held+=("$X $fd")
    done
}

restore_calls() {
    local h X fd temp work
    for h in "${held[@]}"; do
        X=${h% *} fd=${h#* }
        unused_name ".keldorn-restore."
        work=$dbdir/$temp
        mkdir -m 700 -- "$work" && chown kelgbak:firebird -- "$work" || return 1
        "${gbakas[@]}" "$gbak" -c -v -REP -USER SYSDBA -FETCH_PASSWORD /dev/fd/3 stdin "$work/$X.FDB" \
            <&"$fd" 3< "/dev/fd/$pw" | cat >> "$log" || return 1
        chown firebird:firebird -- "$work/$X.FDB" && chmod 660 -- "$work/$X.FDB" && sync -- "$work/$X.FDB" &&
            mv -f -T -- "$work/$X.FDB" "$D$X.FDB" && sync -- "$dbdir" && rmdir -- "$work" || return 1
    done
}

start=$EPOCHREALTIME
if [[ $what == gbak ]]; then
    if [[ $mode == backup ]]; then
        backup_calls || exit 1
    else
        hold_backups && restore_calls || exit 1
    fi
else
    if [[ $mode == backup ]]; then
        "$window" > /dev/null 2>&1 &
        nmcli networking off
        service firebird stop
        backup_calls || exit 1
        service firebird start
        pkill kelbusy
        nmcli networking on
    else
        hold_backups || exit 1
        "$window" > /dev/null 2>&1 &
        nmcli networking off
        service firebird stop
        systemctl is-active --quiet firebird
        restore_calls || exit 1
        pkill kelbusy
        nmcli networking on
        service firebird start
    fi
fi
end=$EPOCHREALTIME
# $EPOCHREALTIME is seconds.microseconds
us=$(( (${end%.*} - ${start%.*}) * 1000000 + 10#${end#*.} - 10#${start#*.} ))
printf '%d.%03d\n' $((us / 1000000)) $((us / 1000 % 1000))
