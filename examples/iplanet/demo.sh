#!/usr/bin/env bash
# Lists a few paths of the example iPlanet install with tav_iplanet_ls.
#
# usage: demo.sh <installed-prefix> <work-dir>
#   <installed-prefix>  where the programs were installed (its bin/ is used)
#   <work-dir>          created or reused; the example is copied into
#                       <work-dir>/example, with an install prefix of its own
#                       that points at it, <work-dir>/prefix, left in place
#                       for listing by hand
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../demo-lib.sh"
demo_begin "$0" "$@"

demo_copy install web mapped
# Git keeps neither the execute bit nor empty directories.
chmod 755 "$ex/mapped/cgi-bin/hello.cgi"
mkdir -p "$ex/install/https-shop/logs"

list() { demo_list tav_iplanet_ls "$@"; }

echo "install-dir = \$EX/install (instances https-shop and https-admin: 6.x;"
echo "https-store: version 7)"
demo_prefix "" "$ex/install"
# The document root of shop: its object file's document-root line
# ($docroot, the server's own docroot variable); the mapped prefixes first,
# then its entries. /icons is written over two indented lines.
list "$ex/web/www" shop
# Under a pfx2dir prefix: the mapped directory is listed.
list "$ex/web/www/cgi-bin" shop
# -d describes the entry itself; /icons is mapped by an unquoted line.
list "$ex/web/www/icons/logo.png" shop -d
# blog names no document root: its class's docroot variable gives it
# ($webroot/$id, expanded for blog).
list "$ex/web/blog" blog
# A prefix nested below /manual shows up in that directory only.
list "$ex/web/admin/manual" admin
# A path outside the server's document root is refused.
list "$ex/web/blog" shop

# Version 7: store's document root is written relative to its config
# directory; its object file maps /cgi-bin (quoted) and /images (unquoted).
list "$ex/web/store" store
list "$ex/web/store/images" store
# A host name it answers to selects it too, in any letter case; so does
# one its shell expression www[0-9].store.(com|org) matches.
list "$ex/web/store/cgi-bin/hello.cgi" WWW.Store.Example -d
list "$ex/web/store/images" www3.store.org
# news: its object file's document-root line gives its root from a server
# variable and its own name ($webroot/$id); /archive/icons is mapped below
# its archive directory.
list "$ex/web/news/archive" news
# No instance defines it: the message names the instances read.
list "$ex/web/news" nosuch
# Every virtual server of every instance, and the one a host name selects.
list --servers
list --servers WWW.Store.Example
