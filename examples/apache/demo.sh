#!/usr/bin/env bash
# Lists a few paths of the example Apache configuration with tav_apache_ls.
#
# usage: demo.sh <installed-prefix> <work-dir>
#   <installed-prefix>  where the programs were installed (its bin/ is used)
#   <work-dir>          created or reused; the example is copied into it,
#                       with an install prefix of its own that points at it
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../demo-lib.sh"
demo_begin "$0" "$@"

demo_copy server htdocs shop blog secure shared
# Git keeps neither the execute bit nor empty directories.
chmod 755 "$ex/htdocs/status.cgi"
mkdir -p "$ex/shop/uploads"
demo_prefix "$ex/server"

list() { demo_list tav_apache_ls "$@"; }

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
