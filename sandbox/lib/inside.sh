# The init of a kelhost host (PID 1 of its namespace), started by ../kelhost through unshare.
# Builds the host, provisions it, runs the command and exits with the command's status;
# when this process ends, the kernel ends every process of the host and its mounts go.

# Few forks: every process started here costs a host start several milliseconds.
self=$(readlink -f -- "${BASH_SOURCE[0]}")
sandbox=${self%/lib/*}
standins=$sandbox/standins
project=${sandbox%/*}

die() {
    echo "kelhost: $*" >&2
    exit 125
}

usage_error() {
    echo "kelhost: $*" >&2
    echo "usage: kelhost [options] [--] COMMAND [ARGS...]   (kelhost --help)" >&2
    exit 125
}

outer_pid=${KH_OUTER_PID-}
unset KH_OUTER_PID
[[ $outer_pid =~ ^[0-9]+$ ]] || outer_pid=0

# A root shell's PATH of Debian first (the manager finds service, nmcli... by name), then
# whatever else the caller had.
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
IFS=: read -r -a caller_path <<< "${PATH-}"
for p in "${caller_path[@]}"; do
    [[ -n $p && :$path: != *:"$p":* ]] && path+=:$p
done
export PATH=$path

# ---- options ----------------------------------------------------------------------------

astra="1.8.2.8 (ufa)"
fb_version=
no_firebird= firebird_stopped= dist_firebird=
no_bases= no_doc=
no_melvaris= melvaris_stopped=
ping_fails= networking_off= zq_log= gedit_wait= account=
stick= stick_size= stick_kib=65536 full_var_tmp= fresh_tmp=
deb=${KELHOST_DEB-}
x= host_display= screen=1920x1080 save_calls=
fails=() setups=() keeps=()

need_arg() { (($# >= 2)) || usage_error "$1 needs a value"; }

while (($#)); do
    case $1 in
        --) shift; break ;;
        --no-astra) astra= ;;
        --astra) need_arg "$@"; astra=$2; shift ;;
        --no-firebird) no_firebird=1 ;;
        --firebird-version) need_arg "$@"; fb_version=$2; shift ;;
        --firebird-stopped) firebird_stopped=1 ;;
        --dist-firebird) dist_firebird=1 ;;
        --no-bases) no_bases=1 ;;
        --no-doc) no_doc=1 ;;
        --no-melvaris) no_melvaris=1 ;;
        --melvaris-stopped) melvaris_stopped=1 ;;
        --ping-fails) ping_fails=1 ;;
        --networking-off) networking_off=1 ;;
        --zq-log) zq_log=1 ;;
        --gedit-wait) gedit_wait=1 ;;
        --account) account=1 ;;
        --stick) stick=1 ;;
        --stick-size) need_arg "$@"; stick=1; stick_size=$2; shift ;;
        --full-var-tmp) full_var_tmp=1 ;;
        --fresh-tmp) fresh_tmp=1 ;;
        --fail) need_arg "$@"; fails+=("$2"); shift ;;
        --deb) need_arg "$@"; deb=$2; shift ;;
        --no-deb) deb= ;;
        --x) x=1 ;;
        --host-display) host_display=1 ;;
        --screen) need_arg "$@"; screen=$2; shift ;;
        --setup) need_arg "$@"; setups+=("$2"); shift ;;
        --keep) need_arg "$@"; keeps+=("$2"); shift ;;
        --save-calls) need_arg "$@"; save_calls=$2; shift ;;
        -*) usage_error "unknown option $1" ;;
        *) break ;;
    esac
    shift
done
(($#)) || set -- /bin/bash

[[ $screen =~ ^[0-9]+x[0-9]+$ ]] || usage_error "--screen wants WxH, not '$screen'"
if [[ -n ${stick_size-} ]]; then
    [[ $stick_size =~ ^([0-9]+)(M?)$ ]] || usage_error "--stick-size wants KiB or NM, not '$stick_size'"
    stick_kib=$((10#${BASH_REMATCH[1]}))
    [[ -n ${BASH_REMATCH[2]} ]] && stick_kib=$((stick_kib * 1024))
    # mkfs.exfat makes nothing smaller.
    ((stick_kib >= 256)) || usage_error "--stick-size: at least 256 KiB"
fi
[[ -z $stick || -n $account ]] || usage_error "--stick needs --account (the stick is teacher's)"
if [[ -n $deb ]]; then
    [[ -f $deb ]] || die "package $deb not found"
    deb=$(readlink -f -- "$deb")
fi
for f in "${setups[@]}"; do
    [[ -r $f ]] || die "setup file $f not readable"
done
for i in "${!setups[@]}"; do setups[i]=$(readlink -f -- "${setups[i]}"); done

# ---- the host's file system -------------------------------------------------------------

overlaid=(/etc /usr /opt /var /home /root /tmp)
workdir=$PWD

# All state of the host lies on one tmpfs, first mounted on /run and hidden later under
# the host's own /run; the overlays keep hold of their upper folders all the same.
state=/run/.kelhost
mount -t tmpfs -o mode=755 kelhost /run || die "cannot mount the state tmpfs"
works=("${overlaid[@]/#/$state}")
mkdir -p "$state/keep" "$state/dev" "${works[@]/%//work}"
# An overlay's root shows its upper folder's mode (/tmp 1777, /root 700): give each upper
# folder the mode of the real one, one mkdir per mode.
mapfile -t modes < <(stat -c %a "${overlaid[@]}")
declare -A by_mode=()
for i in "${!overlaid[@]}"; do
    by_mode[${modes[i]}]+=" $state${overlaid[i]}/upper"
done
for m in "${!by_mode[@]}"; do
    read -r -a dirs <<< "${by_mode[$m]}"
    mkdir -m "$m" "${dirs[@]}" || die "cannot make the overlay folders"
done

# Folders that must stay the real ones although they lie below an overlaid folder: the
# project tree, the cache, and what --keep or KELHOST_KEEP name.
if [[ -n ${KELHOST_CACHE-} ]]; then
    [[ -d $KELHOST_CACHE ]] || mkdir -p -- "$KELHOST_CACHE" || die "cannot make $KELHOST_CACHE"
    keeps+=("$KELHOST_CACHE")
fi
IFS=: read -r -a env_keeps <<< "${KELHOST_KEEP-}"
keeps+=("$project" "${env_keeps[@]}")
kept=()
for k in "${keeps[@]}"; do
    [[ -n $k ]] || continue
    k=$(readlink -f -- "$k") || die "cannot keep $k"
    [[ -d $k ]] || die "cannot keep $k: not a folder"
    for o in "${overlaid[@]}"; do
        [[ $k == "$o" || $o == "$k"/* || $k == / ]] && die "cannot keep $k: it would hold an overlaid folder"
        if [[ $k == "$o"/* ]]; then
            n=${#kept[@]}
            mkdir "$state/keep/$n"
            mount --bind -- "$k" "$state/keep/$n" || die "cannot keep $k"
            kept+=("$k")
        fi
    done
done

# The desktop's X sockets, for a demo on the real display (--host-display).
if [[ -n $host_display ]]; then
    [[ -n ${DISPLAY-} && -d /tmp/.X11-unix ]] || die "--host-display: no display"
    mkdir "$state/x11"
    mount --bind /tmp/.X11-unix "$state/x11" || die "cannot keep the display"
    [[ -n ${XAUTHORITY-} && -r $XAUTHORITY ]] && cp -- "$XAUTHORITY" "$state/xauthority"
fi

for o in "${overlaid[@]}"; do
    mount -t overlay "kelhost$o" \
        -o "lowerdir=$o,upperdir=$state$o/upper,workdir=$state$o/work" "$o" ||
        die "cannot overlay $o"
done
# /tmp and /var/tmp of the host's own (--fresh-tmp), empty where the overlays would show what
# the real machine does there meanwhile; the small /var/tmp of --full-var-tmp, filled once the
# host is laid. Mounted before the kept folders are put in place, so that those below them
# stay reachable at their paths: a build tree under /tmp or /var/tmp keeps its programs.
if [[ -n $fresh_tmp ]]; then
    mount -t tmpfs -o mode=1777 kelhost-tmp /tmp || die "cannot mount a fresh /tmp"
    [[ -n $full_var_tmp ]] || mount -t tmpfs -o mode=1777 kelhost-var-tmp /var/tmp || die "cannot mount a fresh /var/tmp"
fi
if [[ -n $full_var_tmp ]]; then
    mount -t tmpfs -o mode=1777,nosuid,nodev,size=256k kelhost-var-tmp /var/tmp || die "cannot mount /var/tmp"
fi
for n in "${!kept[@]}"; do
    # On a fresh tmpfs the place is made first (root's, 0755, as far as it is missing).
    mkdir -p -- "${kept[n]}" && mount --bind -- "$state/keep/$n" "${kept[n]}" || die "cannot keep ${kept[n]}"
done
if [[ -n $host_display ]]; then
    mkdir -p /tmp/.X11-unix && mount --bind "$state/x11" /tmp/.X11-unix || die "cannot keep the display"
    mkdir -p /root && [[ -f $state/xauthority ]] && cp -- "$state/xauthority" /root/.Xauthority-host
fi

# A teacher's exFAT stick (--stick), mounted by Debian's exfat-fuse as a desktop's automounter
# does. Set up while the real /dev is still in place: the loop device's node appears there.
#
# The FUSE daemon must never hold the last reference to a mount of its own file system: if
# the host is killed outright and the daemon happens to go last, the kernel's unmount waits
# for ever for the daemon's answer to FUSE_DESTROY (a process in D state, a loop device that
# stays). So the daemon mounts in a namespace of its own; the mount reaches the host through
# a shared /media, then that namespace cuts its /media loose and drops its own copy.
# mount -o loop attaches with autoclear at once: the loop device goes with its last user.
stick_mp=/media/teacher/STICK stick_dev=
stick_down() {
    # A process still working on the stick keeps it busy: detach it then; the loop device goes
    # with the last user, at the latest when the host's processes end.
    umount "$stick_mp" 2>/dev/null || umount -l "$stick_mp" 2>/dev/null
}
if [[ -n $stick ]]; then
    for p in "$project" "$workdir" "${KELHOST_CACHE:-/}"; do
        [[ $p == /media/* ]] && die "--stick: $p would be hidden under the host's /media"
    done
    [[ -d /media ]] || die "--stick: this machine has no /media"
    # The image's name is this host's own (kelhost's process id outside): a loop device left
    # behind can be told by it.
    stick_img=$state/kelhost-stick-$outer_pid-$SRANDOM.img
    small=()
    ((stick_kib < 4096)) && small=(-b 4K -c 4K)
    { truncate -s "${stick_kib}K" "$stick_img" && mkfs.exfat -L STICK "${small[@]}" "$stick_img"; } \
        > "$state/stick.log" 2>&1 || { cat "$state/stick.log" >&2; die "cannot make the stick's image"; }
    mount -t tmpfs --make-shared -o mode=755,nosuid,nodev,size=64k kelhost-media /media &&
        mkdir -m 750 /media/teacher && mkdir "$stick_mp" && chgrp 1500 /media/teacher ||
        die "cannot make /media/teacher"
    trap stick_down EXIT
    unshare --mount --propagation unchanged -- /bin/sh -c \
        'mount -t exfat-fuse -o loop,uid=1500,gid=1500,umask=022 "$1" "$2" &&
            mount --make-rprivate /media && { umount "$2" || umount -l "$2"; }' \
        sh "$stick_img" "$stick_mp" >> "$state/stick.log" 2>&1 &&
        mount --make-rprivate /media || { cat "$state/stick.log" >&2; die "cannot mount the stick"; }
    while read -r src mp _; do
        [[ $mp == "$stick_mp" ]] && stick_dev=$src
    done < /proc/self/mounts
    [[ $stick_dev == /dev/loop* ]] || die "the stick is not on a loop device"
fi

# A /dev of its own: copies of the few nodes and links it needs, fresh pts and shm.
mount -t tmpfs -o mode=755,nosuid,size=1m kelhost-dev "$state/dev" || die "cannot mount /dev"
mkdir "$state/dev/pts" "$state/dev/shm"
devs=(null zero full random urandom tty)
[[ -n $stick ]] && devs+=(fuse "${stick_dev#/dev/}")
if ! cp -a "${devs[@]/#//dev/}" /dev/fd /dev/stdin /dev/stdout /dev/stderr "$state/dev/" 2>/dev/null; then
    # No mknod allowed, or a /dev without the usual links: bind the nodes, make the links.
    for d in "${devs[@]}"; do
        rm -f "$state/dev/$d"
        : > "$state/dev/$d"
        mount --bind "/dev/$d" "$state/dev/$d" || die "cannot bind /dev/$d"
    done
    rm -f "$state/dev/"{fd,stdin,stdout,stderr}
    ln -s /proc/self/fd "$state/dev/fd"
    ln -s /proc/self/fd/0 "$state/dev/stdin"
    ln -s /proc/self/fd/1 "$state/dev/stdout"
    ln -s /proc/self/fd/2 "$state/dev/stderr"
fi
ln -s pts/ptmx "$state/dev/ptmx"
mount --move "$state/dev" /dev || die "cannot move /dev"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts /dev/pts || die "cannot mount /dev/pts"
mount -t tmpfs -o mode=1777,nosuid,nodev shm /dev/shm || die "cannot mount /dev/shm"

# The host's own /run, which hides the state.
mount -t tmpfs -o mode=755,nosuid,nodev run /run || die "cannot mount /run"
mkdir -m 1777 /run/lock
mkdir -p /run/kelhost /run/user
mkdir -m 700 /run/user/0

# Kernel settings stay the real machine's: read only here. The host name is the UTS
# namespace's own.
echo astra-kelhost > /proc/sys/kernel/hostname
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs /sys 2>/dev/null ||
    mount -o remount,bind,ro /sys 2>/dev/null
for p in /proc/sys /proc/sysrq-trigger; do
    mount --bind "$p" "$p" && mount -o remount,bind,ro "$p"
done 2>/dev/null

# Only loopback: nothing leaves the host.
if command -v ip > /dev/null; then
    ip link set lo up
elif command -v ifconfig > /dev/null; then
    ifconfig lo up
fi

# The old working folder, seen now through the overlays.
cd -- "$workdir" 2>/dev/null || cd /

# Sockets of the real machine's X servers and desktop sessions would still answer through
# the overlay: gone here, and so is any display that was set.
if [[ -n $host_display ]]; then
    # /tmp/.X11-unix is the real one here: never remove anything in it.
    rm -rf /tmp/.ICE-unix /tmp/.X*-lock
    host_dpy=$DISPLAY
    [[ -f /root/.Xauthority-host ]] && host_xauth=/root/.Xauthority-host
else
    rm -rf /tmp/.X11-unix /tmp/.ICE-unix /tmp/.X*-lock
fi
unset DISPLAY XAUTHORITY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
if [[ -n $host_display ]]; then
    export DISPLAY=$host_dpy
    [[ -n ${host_xauth-} ]] && export XAUTHORITY=$host_xauth
fi

# ---- provisioning -----------------------------------------------------------------------

export KH_NORECORD=1
mel=/home/melvaris
mkdir -p /etc/kelhost /var/log/kelhost /usr/lib/kelhost/real /etc/cron.d /etc/default \
    /etc/init.d /opt/firebird/bin /usr/sbin "$mel/melvaris" "$mel/melvaris-default/logs"
: > /var/log/kelhost/calls.log

cp "$standins/_record.sh" /usr/lib/kelhost/record.sh
# Keep the real fuser for the stand-in, which hands the call on to it.
[[ -x /usr/bin/fuser ]] && cp /usr/bin/fuser /usr/lib/kelhost/real/fuser
# --remove-destination: never write through a hard link into another name.
cp --remove-destination "$standins"/{systemctl,nmcli,fuser,gedit,fly-term,ping,apt,apt-get,zq_restart} /usr/bin/
cp --remove-destination "$standins/service" /usr/sbin/service
cp --remove-destination "$standins/cron.init" /etc/init.d/cron
cp --remove-destination "$standins/rc-melvaris-default" /etc/init.d/rc-melvaris-default

for f in "${fails[@]}"; do
    printf '%s\n' "$f" >> /etc/kelhost/fail
done
[[ -n $ping_fails ]] && : > /etc/kelhost/ping-fails
[[ -n $gedit_wait ]] && : > /etc/kelhost/gedit-wait
if [[ -n $networking_off ]]; then echo off; else echo on; fi > /run/kelhost/networking

# Astra Linux and the locale.
if [[ -n $astra ]]; then
    printf '%s\n' "$astra" > /etc/astra_version
else
    rm -f /etc/astra_version
fi
echo 'LANG=C.UTF-8' > /etc/default/locale
export LANG=C.UTF-8
unset LC_ALL LANGUAGE

. "$sandbox/lib/accounts.sh"
kh_system_account firebird /var/lib/firebird || die "cannot add the user firebird"
# gbak's own account, as the package makes it; a host without the package gets it here.
if [[ -z $deb ]]; then
    kh_system_account kelgbak /nonexistent firebird || die "cannot add the user kelgbak"
fi
# Acting as another account: as USER COMMAND... runs COMMAND with USER's ids and groups only.
printf '%s\n' '#!/bin/bash' 'u=$1; shift' \
    'exec setpriv --reuid="$u" --regid="$(id -g -- "$u")" --init-groups --inh-caps=-all -- "$@"' > /usr/lib/kelhost/as
chmod 755 /usr/lib/kelhost/as
# An ordinary account with a folder of its own under /home, as a teacher of the school has.
if [[ -n $account ]]; then
    useradd -m -d /home/teacher -u 1500 -U -s /bin/bash -K HOME_MODE=0755 teacher 2>/dev/null ||
        die "cannot add the user teacher"
fi

# Firebird under /opt/firebird: the version stand-in and Debian's real tools behind a record.
fb=(gbak isql)
[[ -n $no_firebird ]] || fb+=(firebird)
cp "${fb[@]/#/$standins/}" /opt/firebird/bin/
[[ -n $fb_version ]] && printf '%s\n' "$fb_version" > /etc/kelhost/firebird-version
[[ -n $firebird_stopped ]] || : > /run/kelhost/firebird.running
[[ -n $dist_firebird ]] && cp "$standins/firebird" /usr/sbin/firebird

# The databases, each a real Firebird database with a table PUPILS of three rows.
. "$sandbox/lib/databases.sh"
if [[ -z $no_bases ]]; then
    names=(BASE BLOB BIN)
    [[ -n $no_doc ]] || names+=(DOC)
    kh_databases /var/bases/qvt3 "${names[@]}" || die "cannot make the databases"
fi

# Melvaris.
[[ -n $no_melvaris ]] || cp "$standins/melvaris" "$mel/melvaris/melvaris"
printf '%s\n' "[General]" "Name=Тавринел 3" "Port=8095" "" "[Database]" \
    "Path=/var/bases/qvt3/BASE.FDB" "User=SYSDBA" > "$mel/melvaris-default/settings.ini"
printf '%s\n' "2025-01-14 07:30:02 Служба запущена" "2025-01-14 07:30:03 Подключение к БД: успешно" \
    > "$mel/melvaris-default/logs/melvaris.log"
printf '%s\n' "2025-01-13 22:10:41 Ошибка: нет связи с сервером обновлений" \
    > "$mel/melvaris-default/logs/error.log"
if [[ -z $melvaris_stopped && -z $no_melvaris ]]; then
    /etc/init.d/rc-melvaris-default start > /dev/null
fi
if [[ -n $zq_log ]]; then
    printf '%s\n' "14.01.2025 03:15:01 Служба Melvaris не работает, перезапуск" > /var/log/zq_restart.log
fi

if [[ -n $deb ]]; then
    dpkg -i "$deb" > /var/log/kelhost/dpkg.log 2>&1 || {
        cat /var/log/kelhost/dpkg.log >&2
        die "dpkg -i $deb failed"
    }
fi

if [[ -n $x ]]; then
    Xvfb :0 -screen 0 "${screen}x24" -nolisten tcp -noreset > /var/log/kelhost/Xvfb.log 2>&1 &
    export DISPLAY=:0
    for ((i = 0; i < 400; i++)); do
        xdpyinfo > /dev/null 2>&1 && break
        kill -0 $! 2>/dev/null || break
        sleep 0.025
    done
    xdpyinfo > /dev/null 2>&1 || { cat /var/log/kelhost/Xvfb.log >&2; die "Xvfb did not start"; }
fi

# /var/tmp's small file system filled to the last block: no write there gets a byte through,
# root's neither (tmpfs keeps no reserve).
if [[ -n $full_var_tmp ]]; then
    cat /dev/zero > /var/tmp/.kelhost-full 2>/dev/null
fi

export HOME=/root XDG_RUNTIME_DIR=/run/user/0 KELHOST=1 KELHOST_CALLS=/var/log/kelhost/calls.log
unset KELHOST_STICK KELHOST_STICK_DEVICE
[[ -n $stick ]] && export KELHOST_STICK=$stick_mp KELHOST_STICK_DEVICE=$stick_dev
unset KH_NORECORD

for f in "${setups[@]}"; do
    # shellcheck disable=SC1090
    . "$f"
done

# Firebird's lock tables (/tmp/firebird) start empty and are the host's own: the real machine's would show
# through the overlay, with owners whose process ids may stand for other processes here, and
# an embedded gbak or isql would wait for ever on a lock nobody holds.
rm -rf /tmp/firebird

# The calls log holds the command's calls only. Programs the manager runs as another account
# (gbak as firebird) record their calls too.
: > /var/log/kelhost/calls.log
chmod 666 /var/log/kelhost/calls.log

"$@"
status=$?
# The log dies with the host; a copy for tests that check it from outside.
if [[ -n $save_calls ]]; then
    cp -- /var/log/kelhost/calls.log "$save_calls" || echo "kelhost: cannot save the calls log to $save_calls" >&2
fi
exit "$status"
