#!/bin/bash
# backup-inner.sh DRIVER RUNS RESULTS
#
# Inside the sandbox host (with --x, the package and bench/bigset.sh): RUNS rounds of a
# manual backup and a restore of the whole database set: through the manager (DRIVER), and
# by bench/plain.sh as the whole operation (the same commands, the progress window up
# throughout), as the whole operation with /bin/true for the window, and as the gbak calls
# alone; then a manual backup onto a second file system (ext4 on a loop device, mounted in
# the host) through the manager, by the gbak calls alone and by the whole script. The manager
# and the script change places every round. Appends to RESULTS:
#   "backup|restore|backup2 manager|whole|nowindow|gbak ROUND SECONDS"
#   "memory backup|restore|backup2 ROUND IDLE PEAK" (the manager's resident memory in kB when
#       the handler starts, and the most it held during the handler)
#   "size BYTES" (one backup of the set), "second FSTYPE DEVICE" (the second file system),
#   "calls same|differ" (before the rounds, one backup and one restore through the manager
#       and by the whole script, not counted: their commands, the account and the streams of
#       each gbak, the modes and owners of what they left, folders aside),
#   "rows ok|bad" (every restored table complete).
set -u
driver=$1 runs=$2 results=$3
here=$(cd "$(dirname "$0")" && pwd)
calls=$KELHOST_CALLS
[[ -n ${KELHOST-} && -n ${BENCH_SET-} ]] || { echo "backup-inner: only in the host with bench/bigset.sh" >&2; exit 2; }
bases=/var/bases/qvt3

# The second file system: ext4 on a loop device over an image in the host's memory (its /run,
# a tmpfs: so that its speed is not the real disk's), mounted in the host's own mount
# namespace; the device is freed when that mount goes, at the latest with the host. Without
# loop devices, a tmpfs. The image is written whole and its inode tables and journal made at
# once, so that no backup pays for the memory under blocks written first, nor runs beside
# ext4's lazy initialisation. Its mount point lies there too: below /mnt it would be the real
# machine's folder.
second=/run/bench-second
mount_second() {
    local dev img=/run/bench-second.img _
    mkdir -p "$second" || return 1
    if { [[ -e /dev/loop-control ]] || mknod -m 600 /dev/loop-control c 10 237 2> /dev/null; } &&
        dd if=/dev/zero of="$img" bs=1M count=1024 status=none &&
        mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$img"; then
        # Another program may take the free device first: then the next one.
        for _ in 1 2 3; do
            dev=$(losetup -f 2> /dev/null) || break
            [[ -b $dev ]] || mknod -m 600 "$dev" b 7 "${dev#/dev/loop}" || break
            if mount -o "loop=$dev" "$img" "$second"; then
                echo "second ext4 $dev" >> "$results"
                return 0
            fi
        done
    fi
    rm -f -- "$img"
    echo "backup-inner: no loop device; the second file system is a tmpfs" >&2
    mount -t tmpfs -o size=1g,mode=0755 bench-second "$second" || return 1
    echo "second tmpfs -" >> "$results"
}
mount_second || { echo "backup-inner: cannot mount a second file system" >&2; exit 1; }
trap 'umount "$second" 2> /dev/null; rm -f /run/bench-second.img' EXIT

# The commands logged since line $1 (the host's stand-ins and gbak record theirs; of the
# manager's, those after its start-up), with the folders of this round written as T, the
# restores' private folders as .keldorn-restore.R and the streams' error files as E.
commands_since() {
    tail -n +"$(($1 + 1))" "$calls" | awk '/^bench: the handler starts$/ { n = NR } { line[NR] = $0 } END { for (i = n + 1; i <= NR; i++) print line[i] }' |
        sed -E 's#(/home/bench|/run/bench-second)/[ms][0-9]+(/qvt_backup_[0-9.-]+)?#T#g;
                s#(\.keldorn-restore\.)[A-Za-z0-9]{12}#\1R#g; s#/tmp/bench-[a-z0-9-]+\.err#E#g'
}

# What a backup or restore left, into the calls log (for the check): the modes and owners of
# the backup folder and its files, or of everything in the database folder.
left_behind() { # left_behind backup|restore FOLDER
    local f
    if [[ $1 == restore ]]; then
        for f in "$bases"/* "$bases"/.[!.]*; do
            [[ -e $f || -L $f ]] && stat -c 'left %n %F %a %U:%G links %h' -- "$f"
        done
    else
        for f in "$2"/qvt_backup_* "$2"/qvt_backup_*/*; do
            [[ -e $f ]] && stat -c 'left %n %F %a %U:%G' -- "$f"
        done
    fi >> "$calls"
}

step() { # step backup|restore|backup2 manager|whole|nowindow|gbak ROUND FOLDER
    local op=$1 who=$2 round=$3 folder=$4 before out seconds idle peak how=${1%2}
    before=$(wc -l < "$calls")
    case $who in
        manager) out=$("$driver" "$how" "$folder" 2> "/tmp/bench-$op-$who.err") ;;
        whole) out=$("$here/plain.sh" "$how" "$folder" whole 2> "/tmp/bench-$op-$who.err") ;;
        nowindow) out=$("$here/plain.sh" "$how" "$folder" whole-without-window 2> "/tmp/bench-$op-$who.err") ;;
        gbak) out=$("$here/plain.sh" "$how" "$folder" gbak 2> "/tmp/bench-$op-$who.err") ;;
    esac || { echo "backup-inner: $op by $who failed:" >&2; cat "/tmp/bench-$op-$who.err" >&2; exit 1; }
    read -r seconds idle peak <<< "$out"
    if ((round > 0)); then
        echo "$op $who $round $seconds" >> "$results"
        [[ $who == manager ]] && echo "memory $op $round $idle $peak" >> "$results"
    else
        left_behind "$how" "$folder"
    fi
    commands_since "$before" > "/tmp/bench-calls-$op-$who"
}

# Before the rounds, not counted: one backup and one restore through the manager and by the
# whole script, each gbak behind a wrapper that records the account it runs as and what its
# descriptors 0-3 are (a pipe, an unnamed file, a path; appended or not). The same commands,
# run the same way, leaving the same things, or the floor is not the manager's floor.
check_round() {
    local m=/home/bench/m0 s=/home/bench/s0 mine plain same=same op
    mv /opt/firebird/bin/gbak /opt/firebird/bin/gbak.bench
    cat > /opt/firebird/bin/gbak << 'EOF'
#!/bin/bash
# Looked at from another process, started with no redirection of this one's own: a command
# substitution or a here-document here would hold a descriptor itself.
look='
import grp, os, pwd, stat, sys
pid = sys.argv[1]
way = ["bench-gbak", pwd.getpwuid(os.geteuid()).pw_name + ":" + grp.getgrgid(os.getegid()).gr_name,
       "groups", ",".join(sorted(grp.getgrgid(g).gr_name for g in os.getgroups()))]
for n in range(4):
    fd = f"/proc/{pid}/fd/{n}"
    try:
        t = os.readlink(fd)
    except OSError:
        way.append(f"{n}=-")
        continue
    if t.startswith("pipe:"):
        t = "pipe"
    elif t.endswith(" (deleted)") or t.startswith("/memfd:"):
        t = "unnamed-" + ("file" if stat.S_ISREG(os.stat(fd).st_mode) else "other")
    with open(f"/proc/{pid}/fdinfo/{n}") as info:
        flags = int(info.read().split("flags:")[1].split()[0], 8)
    way.append(f"{n}={t}" + (" (append)" if flags & os.O_APPEND else ""))
print(" ".join(way))
'
python3 -c "$look" "$$" >> /var/log/kelhost/calls.log
exec /opt/firebird/bin/gbak.bench "$@"
EOF
    chmod 755 /opt/firebird/bin/gbak
    mkdir -p "$m" "$s"
    step backup manager 0 "$m"
    step backup whole 0 "$s"
    mine=("$m"/qvt_backup_*) plain=("$s"/qvt_backup_*)
    step restore manager 0 "${mine[0]}"
    step restore whole 0 "${plain[0]}"
    mv -f /opt/firebird/bin/gbak.bench /opt/firebird/bin/gbak
    echo "size $(du -cb "${mine[0]}"/*.FBK | tail -1 | cut -f1)" >> "$results"
    for op in backup restore; do
        grep -q '^bench-gbak ' "/tmp/bench-calls-$op-manager" && cmp -s "/tmp/bench-calls-$op-manager" "/tmp/bench-calls-$op-whole" ||
            same=differ
    done
    echo "calls $same" >> "$results"
    for op in backup restore; do  # kept beside the results, for a look
        cp -- "/tmp/bench-calls-$op-manager" "${results%/*}/check-$op-manager"
        cp -- "/tmp/bench-calls-$op-whole" "${results%/*}/check-$op-whole"
    done
    if [[ $same != same ]]; then
        for op in backup restore; do
            diff -u "/tmp/bench-calls-$op-manager" "/tmp/bench-calls-$op-whole" >&2
        done
    fi
    rm -rf -- "$m" "$s"
}

mkdir -p /home/bench
check_round
for ((round = 1; round <= runs; round++)); do
    m=/home/bench/m$round s=/home/bench/s$round
    mkdir -p "$m" "$s"
    order=(manager whole)
    ((round % 2)) || order=(whole manager)
    for who in "${order[@]}"; do
        if [[ $who == manager ]]; then step backup manager "$round" "$m"; else step backup whole "$round" "$s"; fi
    done
    rm -rf -- "$s"/qvt_backup_*  # a second backup in the same second takes the same name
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
    rm -rf -- "$m" "$s"

    # Onto the second file system: the manager and gbak alone change places, then the whole
    # script; each backup goes before the next, so the disk holds one at a time.
    m=$second/m$round s=$second/s$round
    order=(manager gbak)
    ((round % 2)) || order=(gbak manager)
    for who in "${order[@]}" whole; do
        [[ $who == manager ]] && f=$m || f=$s
        mkdir -p "$f"
        step backup2 "$who" "$round" "$f"
        rm -rf -- "$f"
    done
done

# Every table of the set whole again after the last restore.
rows=ok
while read -r name table count; do
    got=$(isql-fb -q -user SYSDBA -ch UTF8 "$bases/$name.FDB" <<< "SET HEADING OFF; SELECT COUNT(*) FROM $table;" 2>/dev/null | tr -d ' \n')
    [[ $got == "$count" ]] || { rows=bad; echo "backup-inner: $name.$table has ${got:-no} rows, not $count" >&2; }
done < "$BENCH_SET/rows"
echo "rows $rows" >> "$results"
