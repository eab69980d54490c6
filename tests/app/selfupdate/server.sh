#!/bin/bash
# server.sh KELDORN_DEB: lays the update server inside the sandbox host and starts it
# (server.py tells which hosts it answers for). Refuses to run anywhere else.
#
# /var/tmp/updserver/pkg/ afterwards holds what the cases serve or plant:
#   update.deb   the project's own package, version 3.99.0, /usr/bin/keldorn a marked script
#   planted.deb  a valid package keldorn 9.9.9 whose /usr/bin/keldorn says "planted"
#   broken.deb   bytes that dpkg refuses
set -euo pipefail
[[ ${KELHOST-} == 1 ]] || { echo "server.sh: only inside the sandbox host" >&2; exit 1; }
deb=$(readlink -f -- "$1")
here=$(dirname -- "$(readlink -f -- "$0")")
srv=/var/tmp/updserver
rm -rf "$srv"
mkdir -p "$srv/www/1.8" "$srv/pkg"
: > "$srv/requests"
: > "$srv/folders"
echo '<html><body>Tavrinel updates</body></html>' > "$srv/www/index.html"

cd "$srv/pkg"
dpkg-deb -R "$deb" update
sed -i 's/^Version: .*/Version: 3.99.0/' update/DEBIAN/control
printf '#!/bin/sh\necho "keldorn 3.99.0 from the update server"\n' > update/usr/bin/keldorn
chmod 755 update/usr/bin/keldorn
(cd update && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | xargs -0 md5sum > DEBIAN/md5sums)
dpkg-deb -Znone -b update update.deb > /dev/null

mkdir -p planted/DEBIAN planted/usr/bin
printf '%s\n' 'Package: keldorn' 'Version: 9.9.9' 'Architecture: amd64' \
    'Maintainer: Nobody <nobody@localhost>' 'Description: planted by a local user' > planted/DEBIAN/control
printf '#!/bin/sh\necho planted\n' > planted/usr/bin/keldorn
chmod 755 planted/usr/bin/keldorn
dpkg-deb -Znone -b planted planted.deb > /dev/null

head -c 4096 /dev/urandom > broken.deb

setsid /usr/bin/python3 "$here/server.py" "$srv" > "$srv/server.log" 2>&1 < /dev/null &
for ((i = 0; i < 200; i++)); do
    [[ -e $srv/ready ]] && exit 0
    kill -0 $! 2>/dev/null || break
    sleep 0.05
done
cat "$srv/server.log" >&2
echo "server.sh: the update server did not start" >&2
exit 1
