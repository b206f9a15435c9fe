#!/usr/bin/env bash
# Round trip of the Debian package on this machine: builds the package (with
# the distribution's build flags) and a second one with the next patch
# version, checks both with lintian, installs the first, runs both programs
# as a throw-away user in the group quorvel, upgrades to the second keeping
# an edited quorvel.conf, then removes and purges it.
#
# It installs and removes system packages and a user, so it needs root and
# is not part of scripts/test.sh or CI. It stops when quorvel-ls is already
# installed, rather than replace an installation in use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/package
jobs=${JOBS:-2}
pkg=quorvel-ls
user=quorvel-try$$

step() { echo; echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
as_user() { runuser -u "$user" -- "$@"; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 "$@"; }

[ "$(id -u)" -eq 0 ] || fail "run as root: the script installs a package"
if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q installed; then
  fail "$pkg is installed already; remove it first"
fi
for tool in cpack dpkg-buildflags lintian runuser; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
group_existed=false
getent group quorvel >/dev/null && group_existed=true

cleanup() {
  userdel "$user" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q installed; then
    apt purge "$pkg" >/dev/null || true
  fi
  $group_existed || groupdel quorvel 2>/dev/null || true
}
trap cleanup EXIT

# build <source dir> <build dir>: a Release build with the flags a Debian
# package build uses, then the package. Prints the package's path.
build() {
  local flags="DEB_BUILD_MAINT_OPTIONS=hardening=+all"
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=None -DQUORVEL_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="$(env $flags dpkg-buildflags --get CPPFLAGS) $(env $flags dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_C_FLAGS="$(env $flags dpkg-buildflags --get CPPFLAGS) $(env $flags dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(env $flags dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$2" -j "$jobs" >/dev/null
  (cd "$2" && cpack -G DEB >/dev/null)
  ls "$2"/${pkg}_*.deb
}

step "build the package"
rm -rf "$work"
mkdir -p "$work"
deb1=$(build "$root" "$work/v1")
echo "$deb1"
dpkg-deb --info "$deb1" | sed -n 's/^ \(Version\|Depends\|Installed-Size\):/  \1:/p'

step "build the next version"
# A copy of the sources with the patch number raised by one.
mkdir -p "$work/src2"
(cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 tar cf - ) |
  tar xf - -C "$work/src2"
version=$(sed -n 's/^project(quorvel_ls VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
next=${version%.*}.$(( ${version##*.} + 1 ))
sed -i "s/^project(quorvel_ls VERSION $version/project(quorvel_ls VERSION $next/" \
  "$work/src2/CMakeLists.txt"
deb2=$(build "$work/src2" "$work/v2")
echo "$deb2"

step "lintian"
lintian --fail-on error "$deb1" "$deb2"
echo "lintian: no errors"

step "install $version"
apt install "$deb1" | tail -n 3
ls -ld /opt/quorvel/etc /opt/quorvel/log /var/log/quorvel
ls -l /var/log/quorvel
/opt/quorvel/bin/tav_apache_ls --version

step "configure: quorvel.conf names the example Apache configuration"
ex=$(mktemp -d)
chmod 755 "$ex"
cp -R "$root/examples/apache/." "$ex/"
sed "s|@EXAMPLE_ROOT@|$ex|g" "$ex/server/httpd.conf.in" >"$ex/server/httpd.conf"
chmod 755 "$ex/htdocs/status.cgi"  # git keeps no execute bit
chmod -R a+rX "$ex"
sed -i "s|^install-dir = .*|install-dir = $ex/server|" /etc/quorvel/quorvel.conf
grep '^install-dir' /opt/quorvel/etc/quorvel.conf

step "run as $user, a member of the group quorvel"
useradd --no-create-home --shell /usr/sbin/nologin --groups quorvel "$user"
id "$user"
# run <expected status> <program> <args...>: standard error must stay
# empty, so a log the user cannot write would show.
run() {
  local expected=$1 status=0 err
  shift
  echo "\$ $*"
  err=$(mktemp)
  as_user "$@" 2>"$err" || status=$?
  cat "$err"
  [ -s "$err" ] && fail "unexpected standard error"
  rm -f "$err"
  echo "(exit status $status)"
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}
run 0 /opt/quorvel/bin/tav_apache_ls "$ex/htdocs" localhost
run 0 /opt/quorvel/bin/tav_apache_ls "$ex/blog/manual" blog:8080
run 2 /opt/quorvel/bin/tav_apache_ls "$ex/shop" nosuchhost
echo "the log, written by $user:"
tail -n 1 /var/log/quorvel/msg__quorvel-ls.log
grep -q "tav_apache_ls.*0x35e1e0e5" /var/log/quorvel/msg__quorvel-ls.log ||
  fail "the failing run left no record"
as_user /opt/quorvel/bin/tav_iplanet_ls --version

step "upgrade to $next"
apt install "$deb2" | tail -n 3
/opt/quorvel/bin/tav_apache_ls --version | grep -q " $next\$" ||
  fail "the upgrade did not replace the programs"
grep -q "^install-dir = $ex/server\$" /etc/quorvel/quorvel.conf ||
  fail "the upgrade did not keep the edited quorvel.conf"
echo "quorvel.conf kept: $(grep '^install-dir' /etc/quorvel/quorvel.conf)"
run 0 /opt/quorvel/bin/tav_apache_ls "$ex/shop/products" shop

step "remove"
apt remove "$pkg" | tail -n 2
[ ! -e /opt/quorvel/bin/tav_apache_ls ] || fail "the programs are still there"
[ -f /etc/quorvel/quorvel.conf ] || fail "remove must keep quorvel.conf"
echo "programs gone; kept until purge: /etc/quorvel/quorvel.conf, /var/log/quorvel"

step "purge"
apt purge "$pkg" | tail -n 2
for gone in /opt/quorvel /etc/quorvel /var/log/quorvel; do
  [ ! -e "$gone" ] || fail "$gone is still there after purge"
done
echo "purged: /opt/quorvel, /etc/quorvel and /var/log/quorvel are gone"
rm -rf "$ex"

echo
echo "== package round trip: passed"
