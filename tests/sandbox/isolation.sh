#!/bin/bash
# A host that writes into the system folders leaves the real machine as it was: new files
# stay inside, changed and removed files are unchanged outside, and only the kept project
# tree receives what the host writes there.
. "$(dirname -- "$0")/lib.sh"

tag=kelhost-probe-$$-$RANDOM
listing() {
    # Everything but access times; /root only its own entries, since other programs of
    # this machine may work below it meanwhile.
    find /etc /opt /usr/bin -xdev -printf '%p %y %s %m %U:%G %T@ %l\n' 2>/dev/null | sort
    find /root -mindepth 1 -maxdepth 1 -printf '%p %y\n' | sort
    sha256sum /etc/passwd /etc/group /etc/hostname /usr/bin/systemctl /usr/sbin/service 2>/dev/null
}
listing > "$scratch/before"
dpkg-query -W > "$scratch/packages-before"

# A package installed with --deb, as the manager's own will be.
pkg=$scratch/pkg
mkdir -p "$pkg/DEBIAN" "$pkg/usr/bin" "$pkg/root/keldorn/settings"
printf 'Package: %s\nVersion: 1.0\nArchitecture: all\nMaintainer: t <t@t>\nDescription: probe\n' \
    "$tag" > "$pkg/DEBIAN/control"
printf '#!/bin/sh\necho probe\n' > "$pkg/usr/bin/$tag-bin"
chmod 755 "$pkg/usr/bin/$tag-bin"
printf '1.0' > "$pkg/root/keldorn/settings/version"
dpkg-deb --root-owner-group -b "$pkg" "$scratch/probe.deb" > /dev/null || fail "cannot build the probe package"

cat > "$scratch/inside.sh" << EOF_INSIDE
set -e
mkdir -p /etc/$tag /root/$tag /opt/$tag /var/$tag /home/$tag /tmp/$tag /etc/cron.d
echo x > /usr/bin/$tag
echo '*/5 * * * * root /usr/bin/zq_restart' > /etc/cron.d/$tag
echo 'intruder:x:0:0::/root:/bin/bash' >> /etc/passwd
rm -f /etc/hostname
chmod 600 /etc/group
mkdir -p /root/keldorn/settings && printf secret > /root/keldorn/settings/admin_password
echo kept > "$scratch/written-inside"
# The host sees its own changes.
test -d /etc/$tag && grep -q intruder /etc/passwd && test ! -e /etc/hostname
EOF_INSIDE

cat >> "$scratch/inside.sh" << EOF_INSIDE
dpkg-query -W $tag > /dev/null && test "\$($tag-bin)" = probe && test -f /root/keldorn/settings/version
EOF_INSIDE

"$KELHOST" --deb "$scratch/probe.deb" -- bash "$scratch/inside.sh"
check "host exit status" test $? = 0
dpkg-query -W > "$scratch/packages-after"
cmp -s "$scratch/packages-before" "$scratch/packages-after" || fail "the real package list changed"

listing > "$scratch/after"
if ! cmp -s "$scratch/before" "$scratch/after"; then
    fail "real system folders changed:"
    diff "$scratch/before" "$scratch/after" | head -20 >&2
fi
for p in /etc /root /opt /var /home /tmp /usr/bin; do
    [[ ! -e $p/$tag ]] || fail "$p/$tag exists outside"
done
[[ ! -e /etc/cron.d/$tag ]] || fail "/etc/cron.d/$tag exists outside"
! grep -q '^intruder:' /etc/passwd || fail "/etc/passwd changed outside"
[[ $(cat "$scratch/written-inside" 2>/dev/null) == kept ]] || fail "the project tree did not keep a file written inside"
finish
