#!/usr/bin/env bash
# Installs the built packages on this machine, runs what they installed (the
# app's self-test, the services on free loopback ports, the merchant tool)
# and purges them again whatever happens. Needs root.
# usage: packaging/install-test.sh PACKAGE_DIR
set -euo pipefail
dir=$(cd "${1:?usage: install-test.sh PACKAGE_DIR}" && pwd)
packages=(loyalty loyalty-server loyalty-server-demo loyalty-merchant)
export DEBIAN_FRONTEND=noninteractive

# One install test at a time on a machine: another run's packages are not
# ours to judge or remove.
exec 9>/run/lock/loyalty-install-test.lock
flock -w 900 9 || { echo "install test: another one still runs after 15 minutes" >&2; exit 1; }

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q ' installed$'; }
fail() { echo "install test: $*" >&2; exit 1; }

for package in "${packages[@]}"; do
    # Someone's own installation is not ours to remove.
    ! installed "$package" || fail "$package is installed already; remove it first"
done
debs=("$dir"/*.deb)
[ ${#debs[@]} -eq ${#packages[@]} ] || fail "expected ${#packages[@]} packages in $dir, found ${#debs[@]}"

# The package keeps its system user on purge, as Debian does; the test
# removes the one it made, to leave the machine as it found it.
user_existed=false
getent passwd loyalty-server >/dev/null && user_existed=true

work=$(mktemp -d)
chmod 755 "$work"
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "${packages[@]}" >/dev/null 2>&1 || dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
    if ! $user_existed && getent passwd loyalty-server >/dev/null; then
        deluser --system --quiet loyalty-server >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$work/apt.log" 2>&1 \
    || { cat "$work/apt.log" >&2; fail "the packages did not install"; }
for package in "${packages[@]}"; do
    installed "$package" || fail "$package is not installed after apt-get install"
done

# The app: its files where the desktop looks for them, and a start offscreen.
[ "$(command -v loyalty)" = /usr/bin/loyalty ] || fail "loyalty is not /usr/bin/loyalty"
for file in /usr/share/applications/net.loyalty.demo.desktop \
            /usr/share/metainfo/net.loyalty.demo.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/net.loyalty.demo.svg \
            /usr/share/icons/hicolor/48x48/apps/net.loyalty.demo.png \
            /usr/share/qt6/translations/qtbase_zh_CN.qm \
            /usr/share/man/man1/loyalty.1.gz; do
    [ -s "$file" ] || fail "$file is missing"
done
version=$(dpkg-query -W -f='${Version}' loyalty)
[ "$(loyalty --version)" = "loyalty ${version%-*}" ] || fail "loyalty --version does not name the package's version ${version%-*}"
QT_QPA_PLATFORM=offscreen loyalty --self-test --data-dir "$work/app" >"$work/app.log" 2>&1 \
    || { cat "$work/app.log" >&2; fail "the installed app's self-test failed"; }
echo "install test: loyalty --self-test passed"

# The services: their user, their unit and configuration, and the installed
# demo data as the installed binary's defaults.
getent passwd loyalty-server >/dev/null || fail "the service user loyalty-server was not created"
[ "$(stat -c %U /var/lib/loyalty-server)" = loyalty-server ] || fail "/var/lib/loyalty-server is not the service user's"
[ -s /lib/systemd/system/loyalty-server.service ] || fail "the systemd unit is missing"
[ -s /etc/loyalty-server/loyalty-server.conf ] || fail "the configuration is missing"
wants=/etc/systemd/system/multi-user.target.wants/loyalty-server.service
[ -L "$wants" ] || fail "the unit was not enabled"
if command -v systemd-analyze >/dev/null; then
    # Checks the unit against the installed system: its user, binary and man page.
    systemd-analyze verify /lib/systemd/system/loyalty-server.service >"$work/verify.log" 2>&1 \
        || { cat "$work/verify.log" >&2; fail "the systemd unit does not verify"; }
fi
help=$(loyalty-server --help)
grep -q '(default /usr/share/loyalty-server/demo)' <<<"$help" || fail "the installed server's demo folder is not the installed one"
grep -q '(default /usr/share/loyalty-server/demo-tiles.mbtiles)' <<<"$help" || fail "the installed server's tiles are not the installed ones"

# Started by hand as the service user (systemd may not run here) with a
# data folder of its own on free ports.
mkdir "$work/server"
chown loyalty-server:loyalty-server "$work/server"
# setpriv runs it in its place, so the signal below reaches the server itself.
setpriv --reuid=loyalty-server --regid=loyalty-server --clear-groups -- loyalty-server --data-dir "$work/server" --loyalty-port 0 --catalogue-port 0 \
    >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
ports=
for _ in $(seq 100); do
    ports=$(grep -o 'listening loyalty=[0-9]* catalogue=[0-9]*' "$work/server.out" || true)
    [ -n "$ports" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.2
done
[ -n "$ports" ] || { cat "$work/server.err" >&2; fail "the installed services did not start"; }
catalogue=${ports##*catalogue=}
categories=$(curl -fsS --max-time 10 "http://127.0.0.1:$catalogue/catalogue/getStoreMainCategoryList.json?SKEY=skey-demo-4f9a") \
    || fail "the catalogue did not answer"
grep -q '"mainCategoryName":"Dining"' <<<"$categories" || fail "the catalogue's categories are not the demo data: $categories"
# A tile of People's Square from the installed tile file.
curl -fsS --max-time 10 -o "$work/tile.png" "http://127.0.0.1:$catalogue/tiles/12/3430/1673.png" \
    || fail "the installed tiles were not served"
[ "$(head -c 4 "$work/tile.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ] || fail "the tile is not a PNG"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[ "$status" -eq 0 ] || fail "the installed services did not stop cleanly (status $status)"
echo "install test: loyalty-server answered on 127.0.0.1:$catalogue"

# The merchant tool writes a code as a picture.
loyalty-merchant add --merchant-id 1001 --points 2 --staff-id 42 --staff-name Alice --store-id 1 \
    --store-name "Bund Noodle House" --png "$work/add.png" >"$work/merchant.out" \
    || fail "loyalty-merchant failed"
grep -q '^payload:' "$work/merchant.out" && [ -s "$work/add.png" ] || fail "loyalty-merchant wrote no code"
echo "install test: loyalty-merchant wrote a code"

# Purged, nothing of them stays.
trap - EXIT
cleanup
for package in "${packages[@]}"; do
    ! installed "$package" || fail "$package is still installed after the purge"
done
[ ! -e /usr/bin/loyalty ] && [ ! -e /var/lib/loyalty-server ] && [ ! -e /etc/loyalty-server ] && [ ! -L "$wants" ] \
    || fail "files of the packages stayed after the purge"
echo "install test: passed, packages purged"
