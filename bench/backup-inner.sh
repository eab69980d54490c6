#!/bin/bash
# backup-inner.sh DRIVER RUNS RESULTS
#
# Inside the sandbox host (with --x, the package and bench/bigset.sh): RUNS rounds of a
# manual backup and a restore of the whole database set: through the manager (DRIVER), and
# by bench/plain.sh as the whole operation (the same commands, the progress window up
# throughout), as the whole operation with /bin/true for the window, and as the gbak calls
# alone. The manager and the whole script change places every round. Appends
# "backup|restore manager|whole|nowindow|gbak ROUND SECONDS" lines to RESULTS, then
# "calls same|differ" (the commands of the manager and of the whole script, folders aside)
# and "rows ok|bad" (every restored table complete).
set -u
driver=$1 runs=$2 results=$3
here=$(cd "$(dirname "$0")" && pwd)
calls=$KELHOST_CALLS
[[ -n ${KELHOST-} && -n ${BENCH_SET-} ]] || { echo "backup-inner: only in the host with bench/bigset.sh" >&2; exit 2; }

# The commands logged since line $1 (the host's stand-ins and gbak record theirs; of the
# manager's, those after its start-up), with the folders of this round written as T and the
# staging folders as S.
commands_since() {
    tail -n +"$(($1 + 1))" "$calls" | awk '/^bench: the handler starts$/ { n = NR } { line[NR] = $0 } END { for (i = n + 1; i <= NR; i++) print line[i] }' |
        sed -E 's#/home/bench/[ms][0-9]+(/qvt_backup_[0-9.-]+)?#T#g; s#[^ ]*/\.keldorn-(backup|restore)\.[A-Za-z0-9]+(/qvt_backup_[0-9.-]+)?#S#g'
}

step() { # step backup|restore manager|whole|nowindow|gbak ROUND FOLDER
    local op=$1 who=$2 round=$3 folder=$4 before seconds
    before=$(wc -l < "$calls")
    case $who in
        manager) seconds=$("$driver" "$op" "$folder" 2> "/tmp/bench-$op-$who.err") ;;
        whole) seconds=$("$here/plain.sh" "$op" "$folder" whole 2> "/tmp/bench-$op-$who.err") ;;
        nowindow) seconds=$("$here/plain.sh" "$op" "$folder" whole-without-window 2> "/tmp/bench-$op-$who.err") ;;
        gbak) seconds=$("$here/plain.sh" "$op" "$folder" gbak 2> "/tmp/bench-$op-$who.err") ;;
    esac || { echo "backup-inner: $op by $who failed:" >&2; cat "/tmp/bench-$op-$who.err" >&2; exit 1; }
    echo "$op $who $round $seconds" >> "$results"
    commands_since "$before" > "/tmp/bench-calls-$op-$who"
}

mkdir -p /home/bench
for ((round = 1; round <= runs; round++)); do
    m=/home/bench/m$round s=/home/bench/s$round
    mkdir -p "$m" "$s"
    order=(manager whole)
    ((round % 2)) || order=(whole manager)
    for who in "${order[@]}"; do
        if [[ $who == manager ]]; then step backup manager "$round" "$m"; else step backup whole "$round" "$s"; fi
    done
    rm -rf -- "$s"/qvt_backup_*  # a second backup in the same minute takes the same name
    step backup nowindow "$round" "$s"
    rm -rf -- "$s"/qvt_backup_*
    step backup gbak "$round" "$s"  # the one left for the plain restores
    mine=("$m"/qvt_backup_*) plain=("$s"/qvt_backup_*)
    [[ -d ${mine[0]} && -d ${plain[0]} ]] || { echo "backup-inner: no backup folder in $m or $s" >&2; exit 1; }
    for who in "${order[@]}"; do
        if [[ $who == manager ]]; then step restore manager "$round" "${mine[0]}"; else step restore whole "$round" "${plain[0]}"; fi
    done
    step restore nowindow "$round" "${plain[0]}"
    step restore gbak "$round" "${plain[0]}"
    if ((round == 1)); then
        same=same
        for op in backup restore; do
            [[ -s /tmp/bench-calls-$op-manager ]] && cmp -s "/tmp/bench-calls-$op-manager" "/tmp/bench-calls-$op-whole" ||
                same=differ
        done
        echo "calls $same" >> "$results"
        if [[ $same != same ]]; then
            for op in backup restore; do
                diff "/tmp/bench-calls-$op-manager" "/tmp/bench-calls-$op-whole" >&2
            done
        fi
    fi
    rm -rf -- "$m" "$s"
done

# Every table of the set whole again after the last restore.
rows=ok
while read -r name table count; do
    got=$(isql-fb -q -user SYSDBA -ch UTF8 "/var/bases/qvt3/$name.FDB" <<< "SET HEADING OFF; SELECT COUNT(*) FROM $table;" 2>/dev/null | tr -d ' \n')
    [[ $got == "$count" ]] || { rows=bad; echo "backup-inner: $name.$table has ${got:-no} rows, not $count" >&2; }
done < "$BENCH_SET/rows"
echo "rows $rows" >> "$results"
