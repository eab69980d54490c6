#!/bin/bash
# Each option of kelhost lays the case it promises, and the default host is the server
# that the manager's start-up expects. One host per row.
. "$(dirname -- "$0")/lib.sh"

P=/home/melvaris/melvaris-default/process.id
PROG=/home/melvaris/melvaris/melvaris
DB=/var/bases/qvt3

echo 'mkdir -p /root/keldorn/settings; printf pw > /root/keldorn/settings/admin_password
export FROM_SETUP=yes' > "$scratch/setup.sh"

# options | check inside the host (bash). The options are split at blanks; @scratch@ stands
# for the scratch folder, whose path may hold blanks of its own.
cases=(
    "|[[ \$(head -c5 /etc/astra_version) == 1.8.2 ]] && grep -qx LANG=C.UTF-8 /etc/default/locale && [[ \$LANG == C.UTF-8 ]]"
    "|[[ \$(/opt/firebird/bin/firebird -z) == LI-V3.0.11.33637* ]] && systemctl is-active --quiet firebird"
    "|id firebird && [[ \$(stat -c %U:%G:%a $DB/BASE.FDB $DB/BLOB.FDB $DB/BIN.FDB $DB/DOC.FDB | sort -u) == firebird:firebird:660 ]]"
    "|[[ -x $PROG && -e $P && -f /home/melvaris/melvaris-default/settings.ini ]] && ls /home/melvaris/melvaris-default/logs/*.log && pgrep -x melvaris && ! test -e /usr/sbin/firebird"
    "|[[ ! -e /var/log/zq_restart.log && -x /usr/bin/zq_restart && -x /etc/init.d/cron ]] && ping -c4 h && [[ \$(nmcli networking) == enabled ]]"
    "|[[ ! -s /var/log/kelhost/calls.log && -z \${DISPLAY-} && \$HOME == /root && \$(id -u) == 0 ]]"
    "|[[ \$(stat -c %a /tmp /root /etc | tr '\\n' ' ') == '1777 700 755 ' && ! -e /tmp/.X11-unix && \$(ls /sys/class/net) == lo ]]"
    "--no-astra|[[ ! -e /etc/astra_version ]]"
    "--astra SE-1.7.5|[[ \$(cat /etc/astra_version) == SE-1.7.5 ]]"
    "--no-firebird|[[ ! -e /opt/firebird/bin/firebird && -x /opt/firebird/bin/gbak && -d $DB ]]"
    "--firebird-version Firebird-X|[[ \$(/opt/firebird/bin/firebird -z) == Firebird-X ]]"
    "--firebird-stopped|! systemctl is-active --quiet firebird"
    "--dist-firebird|[[ -x /usr/sbin/firebird ]]"
    "--no-bases|[[ ! -e $DB ]]"
    "--no-doc|[[ -e $DB/BASE.FDB && -e $DB/BLOB.FDB && -e $DB/BIN.FDB && ! -e $DB/DOC.FDB ]]"
    "--melvaris-stopped|[[ -x $PROG && ! -e $P ]] && ! pgrep -x melvaris"
    "--no-melvaris|[[ ! -e $PROG && ! -e $P && -f /home/melvaris/melvaris-default/settings.ini ]] && ! pgrep -x melvaris"
    "--zq-log|[[ -s /var/log/zq_restart.log ]]"
    "--ping-fails|! ping -c4 h"
    "--networking-off|[[ \$(nmcli networking) == disabled ]] && ! ping -c4 h"
    "--gedit-wait|[[ -e /etc/kelhost/gedit-wait ]]"
    "--account|[[ \$(stat -c %U:%G:%a /home/teacher) == teacher:teacher:755 && \$(/usr/lib/kelhost/as teacher id -u) == 1500 ]] && ! /usr/lib/kelhost/as teacher cat /root/keldorn/settings/db_password"
    "|[[ ! -e /tmp/firebird ]]"
    "|! id teacher && [[ \$(/usr/lib/kelhost/as firebird id -un) == firebird ]]"
    "--setup @scratch@/setup.sh|[[ \$(cat /root/keldorn/settings/admin_password) == pw && \$FROM_SETUP == yes ]]"
    "--x --screen 1024x768|xdpyinfo | grep -q 'dimensions: *1024x768 pixels'"
    "--x|xdpyinfo | grep -q 'dimensions: *1920x1080 pixels'"
    "|head -c1 /dev/zero > /var/tmp/r && [[ -s /var/tmp/r && -z \${KELHOST_STICK-} ]] && ! mountpoint -q /media"
    "--full-var-tmp --account|[[ \$(stat -c %a /var/tmp) == 1777 && \$(stat -f -c %f /var/tmp) == 0 ]] && ! head -c1 /dev/zero 2>/root/e > /var/tmp/r && [[ ! -s /var/tmp/r ]] && grep -q 'No space left on device' /root/e && ! /usr/lib/kelhost/as teacher dd if=/dev/zero of=/var/tmp/t bs=1 count=1 2>/dev/null && ! head -c1 /dev/zero >> /var/tmp/.kelhost-full 2>/dev/null"
)
for c in "${cases[@]}"; do
    opts=${c%%|*}
    test=${c#*|}
    read -r -a words <<< "$opts"
    words=("${words[@]//@scratch@/"$scratch"}")
    out=$("$KELHOST" "${words[@]}" -- bash -c "$test" 2>&1) || fail "[$opts] $test: $out"
done

# --fresh-tmp and --full-var-tmp keep the kept folders below /tmp and /var/tmp at their places,
# wherever the checkout lies: a host inside a host whose /tmp and /var/tmp hold a machine's
# entries and kept folders with blanks in their names. Each failed check prints its name.
cat > "$scratch/nested.sh" << 'EOF_NESTED'
kelhost=$1
a="/tmp/kept a/in" b="/var/tmp/kept b"
mkdir -p "$a" "$b" /tmp/machine /var/tmp/machine && echo a > "$a/f" && echo b > "$b/f" || exit 1
cd "$a"
"$kelhost" --no-bases --fresh-tmp --keep "$a" --keep "$b" -- bash -c '
    [[ $(stat -f -c %T /tmp /var/tmp | tr "\n" " ") == "tmpfs tmpfs " ]] || echo "fresh: not tmpfs"
    [[ $(stat -c %a /tmp /var/tmp | tr "\n" " ") == "1777 1777 " ]] || echo "fresh: modes"
    [[ ! -e /tmp/machine && ! -e /var/tmp/machine ]] || echo "fresh: the machine'"'"'s entries show"
    [[ $PWD == "$1" && $(cat f) == a && $(cat "$2/f") == b ]] || echo "fresh: kept folders or working folder lost"
    echo c > "$2/g"' fresh "$a" "$b"
[[ $(cat "$b/g" 2>/dev/null) == c ]] || echo "fresh: a write into a kept folder did not go through"
cd /tmp/machine
"$kelhost" --no-bases --fresh-tmp -- bash -c '[[ $PWD == / ]] || echo "fresh: working folder not kept, yet not /"'
"$kelhost" --no-bases --full-var-tmp --keep "$b" -- bash -c '
    ! head -c1 /dev/zero 2> /dev/null > /var/tmp/r || echo "full: /var/tmp has room"
    [[ -e /tmp/machine && ! -e /var/tmp/machine && $PWD == /tmp/machine ]] || echo "full: /tmp or /var/tmp not as before"
    [[ $(cat "$1/f") == b ]] && echo d > "$1/h" || echo "full: kept folder lost"' full "$b"
[[ $(cat "$b/h" 2>/dev/null) == d ]] || echo "full: a write into a kept folder did not go through"
EOF_NESTED
out=$("$KELHOST" --no-bases -- bash "$scratch/nested.sh" "$KELHOST" 2>&1)
check "fresh and full /tmp, /var/tmp: $out" test $? = 0 -a -z "$out"

# Refusals of the host itself: status 125, nothing run.
for bad in "--no-such-option" "--screen big" "--deb @scratch@/none.deb" "--setup @scratch@/none.sh" \
    "--stick" "--account --stick-size 100" "--account --stick-size 1G"; do
    read -r -a words <<< "$bad"
    words=("${words[@]//@scratch@/"$scratch"}")
    "$KELHOST" "${words[@]}" -- touch "$scratch/ran" 2>/dev/null
    check "[$bad] refused with 125" test $? = 125
    check "[$bad] command not run" test ! -e "$scratch/ran"
done
finish
