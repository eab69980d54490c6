#!/bin/bash
# backup-inner.sh DRIVER RUNS RESULTS
#
# Inside the sandbox host (with --x, the package and bench/bigset.sh): RUNS rounds of a
# manual backup and a restore of the whole database set, each once through the manager
# (DRIVER) and once by bench/plain-gbak.sh, the order turned round every round, and the
# manager's other commands alone by bench/plain-frame.sh. Appends
# "backup|restore manager|plain|frame ROUND SECONDS" lines to RESULTS, then "calls same|differ"
# (the gbak calls of both, folders aside) and "rows ok|bad" (every restored table complete).
set -u
driver=$1 runs=$2 results=$3
here=$(cd "$(dirname "$0")" && pwd)
calls=$KELHOST_CALLS
[[ -n ${KELHOST-} && -n ${BENCH_SET-} ]] || { echo "backup-inner: only in the host with bench/bigset.sh" >&2; exit 2; }

# The gbak calls logged since line $1, with the folders of this round written as T.
gbak_calls() {
    tail -n +"$(($1 + 1))" "$calls" | grep '^/opt/firebird/bin/gbak ' |
        sed -E 's#/home/bench/m[0-9]+/qvt_backup_[0-9.-]+#T#g; s#/home/bench/s[0-9]+#T#g'
}

step() { # step backup|restore manager|plain|frame ROUND FOLDER
    local op=$1 who=$2 round=$3 folder=$4 before seconds
    before=$(wc -l < "$calls")
    case $who in
        manager) seconds=$("$driver" "$op" "$folder" 2> "/tmp/bench-$op-$who.err") ;;
        plain) seconds=$("$here/plain-gbak.sh" "$op" "$folder" 2> "/tmp/bench-$op-$who.err") ;;
        frame) seconds=$("$here/plain-frame.sh" "$op" "$folder" 2> "/tmp/bench-$op-$who.err") ;;
    esac || { echo "backup-inner: $op by $who failed:" >&2; cat "/tmp/bench-$op-$who.err" >&2; exit 1; }
    echo "$op $who $round $seconds" >> "$results"
    gbak_calls "$before" > "/tmp/bench-calls-$op-$who"
}

mkdir -p /home/bench
for ((round = 1; round <= runs; round++)); do
    m=/home/bench/m$round s=/home/bench/s$round
    mkdir -p "$m" "$s"
    order=(manager plain)
    ((round % 2)) || order=(plain manager)
    for who in "${order[@]}"; do
        if [[ $who == manager ]]; then step backup manager "$round" "$m"; else step backup plain "$round" "$s"; fi
    done
    step backup frame "$round" "$s"
    backup=("$m"/qvt_backup_*)
    [[ -d ${backup[0]} ]] || { echo "backup-inner: the manager made no backup folder in $m" >&2; exit 1; }
    for who in "${order[@]}"; do
        if [[ $who == manager ]]; then step restore manager "$round" "${backup[0]}"; else step restore plain "$round" "$s"; fi
    done
    step restore frame "$round" "$s"
    if ((round == 1)); then
        same=same
        for op in backup restore; do
            [[ -s /tmp/bench-calls-$op-manager ]] && cmp -s "/tmp/bench-calls-$op-manager" "/tmp/bench-calls-$op-plain" ||
                same=differ
        done
        echo "calls $same" >> "$results"
        if [[ $same != same ]]; then
            for op in backup restore; do
                diff "/tmp/bench-calls-$op-manager" "/tmp/bench-calls-$op-plain" >&2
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
