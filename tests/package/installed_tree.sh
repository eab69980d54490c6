#!/bin/bash
# Runs inside the sandbox host after `dpkg -i keldorn.deb`: every file the manager reads at
# start-up is in place in its empty state, the passwords are root's alone, and installing
# the package again keeps what the administrator changed.
set -u
deb=$1
fail=0
check() { # description, then a test command
    local what=$1; shift
    if "$@"; then :; else echo "FAIL: $what"; fail=1; fi
}
content() { [[ -f $1 && "$(cat "$1"; printf x)" == "$2"x ]]; }
mode() { [[ $(stat -c %a "$1") == "$2" ]]; }

t=/root/keldorn
for dir in settings auto backup update journal img; do
    check "folder $dir" test -d "$t/$dir"
done
while IFS='|' read -r file value; do
    check "$file holds '$value'" content "$t/$file" "$value"
done <<'TABLE'
settings/admin_password|40918273
settings/db_address|/var/bases/qvt3/
settings/db_password|plumbrock
settings/zq_restart_status|
settings/version|@VERSION@
settings/update_host|update.tavrinel.ru
auto/status|0
auto/dir|
auto/day|
auto/time|
auto/backup.sh|
backup/date|
backup/dir|
update/qvt|
update/zq|
journal/backup|
journal/restore|
journal/upgrade|
journal/qvt_version|
journal/zq_version|
TABLE
check "no operations log yet" test ! -e "$t/settings/logs"
check "admin password root only" mode "$t/settings/admin_password" 600
check "SYSDBA password root only" mode "$t/settings/db_password" 600
check "backup.sh executable, root only (it will hold the SYSDBA password)" mode "$t/auto/backup.sh" 700
for s in qvt3_selv_update.sh qvt3_brek_update.sh qvt3_suvan_update.sh zq_update.sh; do
    check "update script $s" test -x "$t/update/$s"
done
for p in icon.png gears.gif title-bg.png info.png qvt.png zq.png 4uALSE.png look.png saveicon.png \
         database.png start.png stop.png startproccess.png archive.png reset.png download_log.png \
         edit.png update.png; do
    check "picture $p" test -s "$t/img/$p"
done
for b in keldorn kelbusy kelsplash; do
    check "/usr/bin/$b" test -x "/usr/bin/$b"
done
check "the databases' folder is the databases' own" test "$(stat -c %U /var/bases/qvt3)" = firebird
# gbak's own account: a system account in the group firebird that nobody logs in as.
IFS=: read -r _ _ uid gid _ home shell <<< "$(getent passwd kelgbak)"
check "gbak's account kelgbak made" test -n "$uid"
check "kelgbak is a system account" test "${uid:-1000}" -lt 1000
check "kelgbak's group is firebird" test "$gid" = "$(getent group firebird | cut -d: -f3)"
check "nobody logs in as kelgbak" test "$shell" = /usr/sbin/nologin
check "kelgbak has no home" test ! -e "$home"
check "kelgbak has no password" test "$(getent shadow kelgbak | cut -d: -f2)" = '!'

# The self-update installs this same package again: the administrator's state stays.
printf 'changed' > "$t/settings/admin_password"
printf 'Дата и время бэкапа: 2026.12.01 02:00\n' > "$t/journal/backup"
dpkg -i "$deb" > /dev/null || { echo "FAIL: reinstall"; fail=1; }
check "reinstall keeps the admin password" content "$t/settings/admin_password" changed
check "reinstall keeps the journal" content "$t/journal/backup" $'Дата и время бэкапа: 2026.12.01 02:00\n'
check "reinstall keeps the mode" mode "$t/settings/admin_password" 600

# A newer package installed by hand: its version is recorded, the rest of the tree stays.
printf '3.25.6.15' > "$t/settings/version"
printf 1 > "$t/auto/status"
printf '/home/b/' > "$t/auto/dir"
printf '#!/bin/bash\necho night\n' > "$t/auto/backup.sh"
printf 'plain' > "$t/settings/db_password"
before=$(cd "$t" && find . -type f ! -path ./settings/version -exec md5sum {} + | sort)
newer=$(mktemp -d)
dpkg-deb -R "$deb" "$newer/pkg"
sed -i 's/^Version: .*/Version: 9.1.2.3/' "$newer/pkg/DEBIAN/control"
printf '9.1.2.3' > "$newer/pkg/usr/share/keldorn/tree/settings/version"
dpkg-deb -b "$newer/pkg" "$newer/keldorn-9.deb" > /dev/null
dpkg -i "$newer/keldorn-9.deb" > /dev/null || { echo "FAIL: newer package"; fail=1; }
check "the newer package records its version" content "$t/settings/version" 9.1.2.3
after=$(cd "$t" && find . -type f ! -path ./settings/version -exec md5sum {} + | sort)
check "every other file of the tree kept" test "$before" = "$after"
check "the mode of the version file kept" mode "$t/settings/version" 644
exit $fail
