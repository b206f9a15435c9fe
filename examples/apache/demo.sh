#!/usr/bin/env bash
# Lists a few paths of the example Apache configurations with tav_apache_ls:
# a source build's single httpd.conf (server/), a Debian tree (debian/) and
# a RHEL tree (rhel/), each in turn as the install directory.
#
# usage: demo.sh <installed-prefix> <work-dir>
#   <installed-prefix>  where the programs were installed (its bin/ is used)
#   <work-dir>          created or reused; the examples are copied into
#                       <work-dir>/example, and each configuration gets an
#                       install prefix of its own that points at it,
#                       <work-dir>/{server,debian,rhel}/prefix, left in place
#                       for listing by hand
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../demo-lib.sh"
demo_begin "$0" "$@"

demo_copy server debian rhel htdocs shop blog secure shared
# Git keeps neither the execute bit nor empty directories.
chmod 755 "$ex/htdocs/status.cgi"
mkdir -p "$ex/shop/uploads"

list() { demo_list tav_apache_ls "$@"; }

echo "install-dir = \$EX/server: one httpd.conf (main server localhost on"
echo "port 8000; shop on 80, blog on 8080, secure on 443)"
demo_prefix server "$ex/server"
# The main server's document root, on its own port: the alias /icons first,
# then the entries.
list "$ex/htdocs" localhost:8000
# On port 80 a section listens: the main server's name goes to the first
# section there, shop, as Apache serves it.
list "$ex/shop" localhost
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

echo "install-dir = \$EX/debian: apache2.conf, envvars, ports.conf,"
echo "mods-enabled/ (mod_alias), conf-enabled/ (serve-cgi-bin.conf),"
echo "sites-enabled/ (000-default without ServerName, shop with ServerAlias,"
echo "blog, default-ssl inside <IfModule mod_ssl.c>)"
demo_prefix debian "$ex/debian"
# 000-default has no ServerName: it answers to the main server's name, in
# any letter case. Its DocumentRoot is \${WEBROOT}/htdocs, WEBROOT from
# envvars. No cgi-bin line: serve-cgi-bin.conf maps /cgi-bin/ only when a
# CGI module is loaded.
list "$ex/htdocs" LocalHost
# Found by a ServerAlias name; /manual/ comes from conf-enabled/.
list "$ex/shop" www.shop
list "$ex/blog/manual" blog
# Inside <IfModule mod_ssl.c> (not loaded), and only in sites-available/
# (not enabled): not read.
list "$ex/secure" secure
# Every server of the configuration, each setting with its file and line;
# then the one a name selects, as its listing uses it.
list --servers
list --servers localhost

echo "install-dir = \$EX/rhel: conf/httpd.conf with ServerRoot, Define,"
echo "a relative DocumentRoot and IncludeOptional conf.d/*.conf"
demo_prefix rhel "$ex/rhel"
list "$ex/rhel/htdocs" localhost
list "$ex/blog/icons" blog:8080
