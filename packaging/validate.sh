#!/usr/bin/env bash
# Checks the built packages as a distribution would: the desktop entry and
# the store listing they install, and lintian on every package.
# usage: packaging/validate.sh PACKAGE_DIR
set -euo pipefail
dir=$(cd "${1:?usage: validate.sh PACKAGE_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

app=$(ls "$dir"/loyalty_*.deb)
dpkg-deb -x "$app" "$work/app"
desktop-file-validate "$work/app/usr/share/applications/net.loyalty.demo.desktop"
# No network here: the screenshots' addresses are not fetched.
appstreamcli validate --no-net --pedantic "$work/app/usr/share/metainfo/net.loyalty.demo.metainfo.xml"
echo "validate: desktop entry and store listing pass"

# The tags we accept are listed, each with its reason, in lintian-accepted;
# any other warning or error fails.
lintian --fail-on error,warning --suppress-tags-from-file "$here/lintian-accepted" --tag-display-limit 0 \
    "$dir"/*.deb
echo "validate: lintian passes"
