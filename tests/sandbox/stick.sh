#!/bin/bash
# The teacher's stick (--stick): a real exFAT file system on a loop device, mounted by
# exfat-fuse as a desktop's automounter does (every entry the account's, no owners, no links);
# a small one fills up; and its loop device goes with the host however the host ends.
. "$(dirname -- "$0")/lib.sh"

# left_behind PID: the loop devices still attached to the image of the host kelhost PID made.
left_behind() {
    losetup -l -n -O NAME,BACK-FILE | grep -F "/kelhost-stick-$1-"
}

attached() {
    left_behind "$1" > /dev/null
}

# gone PID SECONDS: the host's loop device is detached within SECONDS.
gone() {
    local i
    for ((i = 0; i < $2 * 10; i++)); do
        left_behind "$1" > /dev/null || return 0
        sleep 0.1
    done
    left_behind "$1" >&2
    return 1
}

# ---- what the stick is ------------------------------------------------------------------

cat > "$scratch/stick.sh" << 'EOF_INSIDE'
S=$KELHOST_STICK
no() { echo "inside: $*"; bad=1; }
bad=0
[[ $S == /media/teacher/STICK && $KELHOST_STICK_DEVICE == /dev/loop* ]] ||
    no "variables: '$S' '$KELHOST_STICK_DEVICE'"
read -r src _ type _ < <(grep -F " $S " /proc/mounts)
[[ $src == "$KELHOST_STICK_DEVICE" && $type == fuseblk && $(stat -f -c %T "$S") == fuseblk ]] ||
    no "mount: $src $type $(stat -f -c %T "$S")"
[[ $(blkid -p -o value -s TYPE "$src") == exfat && $(blkid -p -o value -s LABEL "$src") == STICK ]] ||
    no "not an exFAT file system labelled STICK: $(blkid -p "$src")"
pgrep -x mount.exfat-fus > /dev/null || no "no exfat-fuse daemon"
[[ -b $src && -c /dev/fuse ]] || no "device nodes missing in the host's /dev"
# 64 MiB less the file system's own.
total=$(($(stat -f -c '%b * %S' "$S") / 1024))
((total > 60 * 1024 && total <= 64 * 1024)) || no "size ${total} KiB"
[[ $(stat -c %u:%g:%a "$S") == 1500:1500:755 ]] || no "the stick's root: $(stat -c %u:%g:%a "$S")"
[[ $(stat -c %U:%G:%a /media/teacher) == root:teacher:750 ]] || no "/media/teacher: $(stat -c %U:%G:%a /media/teacher)"
# The daemon's own namespace keeps no copy of the mount: it must never be the one to unmount.
for d in $(pgrep -x mount.exfat-fus); do
    ! grep -qF " $S " "/proc/$d/mounts" || no "the daemon holds a copy of the mount"
done

# Root makes files there, and they are the account's: exFAT stores no owners, nor links.
echo root > "$S/from-root" || no "root cannot write"
[[ $(stat -c %u:%g "$S/from-root") == 1500:1500 ]] || no "root's file: $(stat -c %u:%g "$S/from-root")"
out=$(chown 0:0 "$S/from-root" 2>&1) && no "chown succeeded"
[[ $out == *"Operation not permitted"* ]] || no "chown: $out"
ln -s from-root "$S/soft" 2>/dev/null && no "a symbolic link was made"
ln "$S/from-root" "$S/hard" 2>/dev/null && no "a hard link was made"
[[ ! -L $S/soft && ! -e $S/soft && ! -e $S/hard ]] || no "a link exists"
# The account writes there and reads root's file.
[[ $(/usr/lib/kelhost/as teacher sh -c 'mkdir "$1/own" && echo t > "$1/own/t" && cat "$1/from-root"' sh "$S") == root ]] ||
    no "the account cannot work on the stick"
[[ $(stat -c %u "$S/own/t") == 1500 && $(cat "$S/own/t") == t ]] || no "the account's file"
exit "$bad"
EOF_INSIDE
"$KELHOST" --account --stick -- bash "$scratch/stick.sh" &
host=$!
wait "$host"
check "the stick is the account's exFAT" test $? = 0
check "[normal end] no loop device left" gone "$host" 3

# ---- a small stick fills up -------------------------------------------------------------

# --stick-size | KiB at most | KiB at least (the file system's own takes the rest)
for row in "512|512|256" "2M|2048|1536"; do
    IFS='|' read -r size most least <<< "$row"
    out=$("$KELHOST" --account --stick-size "$size" -- bash -c '
        S=$KELHOST_STICK
        total=$(($(stat -f -c "%b * %S" "$S") / 1024))
        ((total <= $1 && total >= $2)) || { echo "size $total KiB"; exit 1; }
        err=$(head -c "$(($1 + 64))K" /dev/zero 2>&1 > "$S/big") && { echo "no ENOSPC"; exit 1; }
        [[ $err == *"No space left on device"* && $(stat -f -c %f "$S") == 0 ]] || { echo "$err"; exit 1; }
        err=$(/usr/lib/kelhost/as teacher sh -c "echo x > \$1/small" sh "$S" 2>&1) && { echo "account wrote"; exit 1; }
        # Room again once the big file is gone.
        rm "$S/big" && echo x > "$S/small"
    ' sh "$most" "$least" 2>&1) || fail "[--stick-size $size] $out"
done

# ---- the loop device goes however the host ends -----------------------------------------

echo not-a-package > "$scratch/bad.deb"
# options | command | exit status
ends=(
    "|exit 7|7"
    "|kill -9 \$\$|137"
    "|cd \"\$KELHOST_STICK\" && { sleep 300 & } && exec 3> \"\$KELHOST_STICK/open\"|0"
    "--deb $scratch/bad.deb|true|125"
)
for row in "${ends[@]}"; do
    IFS='|' read -r opts cmd want <<< "$row"
    read -r -a words <<< "$opts"
    "$KELHOST" --account --stick "${words[@]}" -- bash -c "$cmd" > /dev/null 2>&1 &
    host=$!
    wait "$host"
    check "[$cmd $opts] exit status $want" test $? = "$want"
    check "[$cmd $opts] no loop device left" gone "$host" 3
done

# Killed outright, as a test runner does on a time-out: the kernel detaches it.
"$KELHOST" --account --stick -- bash -c "cd \"\$KELHOST_STICK\" && touch '$scratch/up' && sleep 300" &
host=$!
for ((i = 0; i < 600; i++)); do
    [[ -e $scratch/up ]] && break
    sleep 0.05
done
check "[killed] the host came up" test -e "$scratch/up"
check "[killed] its loop device is seen" attached "$host"
{
    kill -9 "$host"
    wait "$host"
} 2> /dev/null
check "[killed] no loop device left" gone "$host" 10
finish
