#!/usr/bin/env bash
# Lists a few paths of the example Apache configuration with tav_apache_ls.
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
ex=$work/example
rm -rf "$ex"
mkdir -p "$ex"
cp -R "$here/server" "$here/htdocs" "$here/shop" "$here/blog" "$here/secure" \
  "$here/shared" "$ex/"
sed "s|@EXAMPLE_ROOT@|$ex|g" "$ex/server/httpd.conf.in" >"$ex/server/httpd.conf"
rm "$ex/server/httpd.conf.in"
# Git keeps neither the execute bit nor empty directories.
chmod 755 "$ex/htdocs/status.cgi"
mkdir -p "$ex/shop/uploads"

# An install prefix of the demo's own, so the real one's quorvel.conf stays.
prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/etc" "$prefix/log"
cp "$installed/bin/tav_apache_ls" "$installed/bin/tav_iplanet_ls" "$prefix/bin/"
cat >"$prefix/etc/quorvel.conf" <<CONF
# Written by examples/apache/demo.sh
[tavconfig]
install-dir = $ex/server
CONF

list() {
  echo "\$ tav_apache_ls $*"
  local status=0
  "$prefix/bin/tav_apache_ls" "$@" 2>&1 || status=$?
  echo "(exit status $status)"
  echo
}

echo "install-dir = $ex/server (main server localhost; shop on 80, blog on 8080, secure on 443)"
echo
# The main server's document root: the alias /icons first, then the entries.
list "$ex/htdocs" localhost
# A virtual host on port 80 is named without its port.
list "$ex/shop" shop
# An alias nested below a real directory shows up in that directory only.
list "$ex/shop/products" shop
# Under an alias: the aliased directory is listed. Port 8080 is named.
list "$ex/blog/manual" blog:8080
# -d describes the entry itself.
list "$ex/secure/icons/small/dot.png" secure -d
# A path outside the server's document root is refused.
list "$ex/blog" shop
