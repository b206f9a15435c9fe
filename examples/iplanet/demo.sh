#!/usr/bin/env bash
# Lists a few paths of the example iPlanet install with tav_iplanet_ls.
#
# usage: demo.sh <installed-prefix> <work-dir>
#   <installed-prefix>  where the programs were installed (its bin/ is used)
#   <work-dir>          created or reused; the example is copied into it,
#                       with an install prefix of its own that points at it
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <installed-prefix> <work-dir>" >&2
  exit 1
fi
here=$(cd "$(dirname "$0")" && pwd)
installed=$(cd "$1" && pwd)
mkdir -p "$2"
work=$(cd "$2" && pwd)

# The example tree, with its absolute paths filled in.
rm -rf "$work/example"
mkdir -p "$work/example"
cp -R "$here/install" "$here/web" "$here/mapped" "$work/example/"
find "$work/example" -name '*.in' | while read -r template; do
  sed "s|@EXAMPLE_ROOT@|$work/example|g" "$template" >"${template%.in}"
  rm "$template"
done
# Git keeps neither the execute bit nor empty directories.
chmod 755 "$work/example/mapped/cgi-bin/hello.cgi"
mkdir -p "$work/example/install/https-shop/logs"

# An install prefix of the demo's own, so the real one's quorvel.conf stays.
prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/etc" "$prefix/log"
cp "$installed/bin/tav_apache_ls" "$installed/bin/tav_iplanet_ls" "$prefix/bin/"
cat >"$prefix/etc/quorvel.conf" <<CONF
# Written by examples/iplanet/demo.sh
[tavconfig]
install-dir = $work/example/install
CONF

ex=$work/example
list() {
  echo "\$ tav_iplanet_ls $*"
  local status=0
  "$prefix/bin/tav_iplanet_ls" "$@" 2>&1 || status=$?
  echo "(exit status $status)"
  echo
}

echo "install-dir = $ex/install (instances https-shop and https-admin)"
echo
# The document root of shop: the mapped prefixes first, then its entries.
list "$ex/web/www" shop
# Under a pfx2dir prefix: the mapped directory is listed.
list "$ex/web/www/cgi-bin" shop
# -d describes the entry itself; /icons is mapped by an unquoted line.
list "$ex/web/www/icons/logo.png" shop -d
# blog names no document root: it takes its class's.
list "$ex/web/blog" blog
# A prefix nested below /manual shows up in that directory only.
list "$ex/web/admin/manual" admin
# A path outside the server's document root is refused.
list "$ex/web/blog" shop
