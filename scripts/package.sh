#!/usr/bin/env bash
# Round trip of both packages on this machine. Builds the Debian package and
# the RPM (with the distribution's build flags) and a second pair with the
# next patch version, and checks them with lintian and rpmlint.
#
# RPM: checks its file list against the Debian package's, its scripts, its
# configuration file and log directory; then, in a scratch root (rpm
# --root, with the machine's /usr seen through an overlay so that the
# scriptlets run), installs it, runs a program as a member of the group
# quorvel with the packaged quorvel.conf, upgrades keeping an edited
# quorvel.conf, erases it, and lets an earlier source install stop it.
#
# Debian: lets an earlier source install in /opt/quorvel stop the package,
# installs it, runs the commands and reads a manual page from the login
# shell of a member of the group quorvel, runs both programs as that
# member, upgrades keeping an edited quorvel.conf, then removes and purges
# it.
#
# It installs and removes system packages and a user, so it needs root and
# is not part of scripts/test.sh or CI. It stops when quorvel-ls is already
# installed or /opt/quorvel exists, rather than touch an installation in
# use.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/package
jobs=${JOBS:-2}
pkg=quorvel-ls
prefix=/opt/quorvel
user=quorvel-try$$

step() { echo; echo "== $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
as_user() { runuser -u "$user" -- "$@"; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 "$@"; }
deb_installed() {
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'
}

# example <dir>: the bundled Apache examples copied to <dir>, as the demo
# lays them out, readable by everyone.
example() {
  mkdir -p "$1"
  cp -R "$root/examples/apache/." "$1/"
  find "$1" -name '*.in' | while read -r template; do
    sed "s|@EXAMPLE_ROOT@|${2:-$1}|g" "$template" >"${template%.in}"
    rm "$template"
  done
  chmod 755 "$1/htdocs/status.cgi"  # git keeps no execute bit
  chmod -R a+rX "$1"
}

# ---------------------------------------------------------------------------
# The RPM in a scratch root. Runs in a mount namespace of its own (the
# script calls itself through unshare), so that every mount ends with it.
#   package.sh --rpm-scratch-root <work dir> <rpm> <next rpm>
rpm_scratch_root() {
  local r=$1/root rpm1=$2 rpm2=$3 member=quorvel-try gid out dir
  mkdir -p "$1"/usr.{upper,work} "$r"/{usr,etc,dev,proc,tmp,var/tmp,var/lib/rpm,opt,srv}
  # The machine's programs, for the scriptlets; what the package lays down
  # under /usr lands in usr.upper.
  mount -t overlay overlay \
    -o "lowerdir=/usr,upperdir=$1/usr.upper,workdir=$1/usr.work" "$r/usr"
  for dir in bin sbin lib lib64; do
    if [ -L "/$dir" ]; then
      ln -s "$(readlink "/$dir")" "$r/$dir"
    elif [ -d "/$dir" ]; then
      mkdir "$r/$dir"
      mount --bind -o ro "/$dir" "$r/$dir"
    fi
  done
  mount --bind /dev "$r/dev"
  mount -t proc proc "$r/proc"
  chmod 1777 "$r/tmp" "$r/var/tmp"
  printf 'root:x:0:0:root:/root:/bin/sh\n%s:x:4711:4711::/:/bin/sh\n' "$member" >"$r/etc/passwd"
  printf 'root:x:0:\n%s:x:4711:\n' "$member" >"$r/etc/group"
  printf 'root:*:19000:0:99999:7:::\n%s:*:19000:0:99999:7:::\n' "$member" >"$r/etc/shadow"
  printf 'root:*::\n%s:!::\n' "$member" >"$r/etc/gshadow"
  printf 'passwd: files\ngroup: files\nshadow: files\n' >"$r/etc/nsswitch.conf"
  cp /etc/login.defs "$r/etc/"
  rpm --root "$r" --initdb
  local in=(chroot "$r")

  echo "\$ rpm --root ROOT -i --nodeps $(basename "$rpm1")   # the root's database knows no library"
  rpm --root "$r" -i --nodeps "$rpm1"
  "${in[@]}" stat -c '%A %U:%G %n' /var/log/quorvel /var/log/quorvel/msg__quorvel-ls.log \
    /opt/quorvel/etc /opt/quorvel/log
  "${in[@]}" ls -l /usr/bin/tav_apache_ls /usr/share/man/man1/tav_apache_ls.1.gz
  [ "$("${in[@]}" stat -c '%a %U:%G' /var/log/quorvel)" = "2775 root:quorvel" ] ||
    fail "the log directory is not root:quorvel 2775"
  [ "$("${in[@]}" stat -c '%a %U:%G' /var/log/quorvel/msg__quorvel-ls.log)" = "664 root:quorvel" ] ||
    fail "the log is not root:quorvel 664"
  grep -q '^install-dir = /etc/httpd$' "$r/etc/quorvel/quorvel.conf" ||
    fail "the RPM's quorvel.conf does not name /etc/httpd"
  echo "config files: $(rpm --root "$r" -qc "$pkg" | tr '\n' ' ')"
  gid=$("${in[@]}" getent group quorvel | cut -d: -f3)
  echo "group made by %pre: $("${in[@]}" getent group quorvel)"

  echo "a first run with the packaged quorvel.conf: /etc/httpd is the example RHEL server root"
  example "$r/srv/example" /srv/example
  ln -s /srv/example/rhel "$r/etc/httpd"
  sed -i "s/^quorvel:x:$gid:.*/&$member/" "$r/etc/group"
  local as_member=(chroot --userspec=4711:4711 --groups="$gid" "$r")
  echo "\$ tav_apache_ls /srv/example/rhel/htdocs localhost   # as $member, in the group"
  out=$("${as_member[@]}" /usr/bin/tav_apache_ls /srv/example/rhel/htdocs localhost 2>&1) ||
    fail "the first run failed: $out"
  echo "$out"
  grep -q 'name="about"' <<<"$out" || fail "the first run did not list the example"
  "${as_member[@]}" /usr/bin/tav_apache_ls /srv/example/shop nosuchhost >/dev/null 2>&1 &&
    fail "a host nobody answers to was listed"
  grep -q 'tav_apache_ls.*0x35e1e0e5' "$r/var/log/quorvel/msg__quorvel-ls.log" ||
    fail "the member's failing run left no record in the log"
  echo "the member's failing run is in the log"

  echo "# an administrator's edit" >>"$r/etc/quorvel/quorvel.conf"
  echo "\$ rpm --root ROOT -U --nodeps $(basename "$rpm2")"
  rpm --root "$r" -U --nodeps "$rpm2"
  grep -q "^# an administrator's edit" "$r/etc/quorvel/quorvel.conf" ||
    fail "the upgrade did not keep the edited quorvel.conf"
  echo "quorvel.conf kept; now $("${in[@]}" /usr/bin/tav_apache_ls --version)"

  echo "\$ rpm --root ROOT -e $pkg"
  rpm --root "$r" -e "$pkg"
  for gone in /opt/quorvel /usr/bin/tav_apache_ls /usr/share/man/man1/tav_apache_ls.1.gz; do
    [ ! -e "$r$gone" ] && [ ! -L "$r$gone" ] || fail "$gone is still there after the erase"
  done
  ls "$r/etc/quorvel" "$r/var/log/quorvel"
  grep -q "^# an administrator's edit" "$r/etc/quorvel/quorvel.conf.rpmsave" ||
    fail "the erase did not keep the edited quorvel.conf"
  "${in[@]}" getent group quorvel >/dev/null || fail "the erase removed the group"
  echo "erased; kept: the edited quorvel.conf (.rpmsave), the log, the group"

  echo "an earlier source install in /opt/quorvel:"
  DESTDIR=$r cmake --install "$(dirname "$rpm1")" --prefix /opt/quorvel >/dev/null
  echo "\$ rpm --root ROOT -i --nodeps $(basename "$rpm1")"
  if rpm --root "$r" -i --nodeps "$rpm1"; then
    fail "the package was installed over a source install"
  fi
  rpm --root "$r" -q "$pkg" >/dev/null && fail "the refused package is recorded as installed"
  echo "(refused)"
}
if [ "${1:-}" = --rpm-scratch-root ]; then
  shift
  rpm_scratch_root "$@"
  exit 0
fi

# ---------------------------------------------------------------------------
[ "$(id -u)" -eq 0 ] || fail "run as root: the script installs a package"
deb_installed && fail "$pkg is installed already; remove it first"
[ -e "$prefix" ] && fail "$prefix exists (an earlier install?); move it away first"
for tool in cpack dpkg-buildflags lintian rpm rpmbuild rpmlint runuser su man; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done
group_existed=false
getent group quorvel >/dev/null && group_existed=true

cleanup() {
  userdel -r "$user" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -qv 'not-installed'; then
    apt purge "$pkg" >/dev/null 2>&1 || true
  fi
  rm -rf "$prefix"  # absent at the start: whatever is there is this script's
  $group_existed || groupdel quorvel 2>/dev/null || true
}
trap cleanup EXIT

# build <source dir> <build dir>: a build with the flags the distribution's
# package builds use (as README's package commands do), then both packages.
build() {
  (
    cd "$1"
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    cmake -S . -B "$2" -DCMAKE_BUILD_TYPE=None -DQUORVEL_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=$prefix \
      -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
      -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
  )
  cmake --build "$2" -j "$jobs" >/dev/null
  (cd "$2" && cpack -G DEB >/dev/null && cpack -G RPM >/dev/null)
}

step "build the packages"
rm -rf "$work"
mkdir -p "$work"
build "$root" "$work/v1"
deb1=$(ls "$work"/v1/${pkg}_*.deb)
rpm1=$(ls "$work"/v1/$pkg-*.rpm)
echo "$deb1"
dpkg-deb --info "$deb1" | sed -n 's/^ \(Version\|Depends\|Installed-Size\):/  \1:/p'
echo "$rpm1"

step "build the next version"
# A copy of the sources with the patch number raised by one.
mkdir -p "$work/src2"
(cd "$root" && git ls-files -co --exclude-standard -z | xargs -0 tar cf - ) |
  tar xf - -C "$work/src2"
version=$(sed -n 's/^project(quorvel_ls VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
next=${version%.*}.$(( ${version##*.} + 1 ))
sed -i "s/^project(quorvel_ls VERSION $version/project(quorvel_ls VERSION $next/" \
  "$work/src2/CMakeLists.txt"
build "$work/src2" "$work/v2"
deb2=$(ls "$work"/v2/${pkg}_*.deb)
rpm2=$(ls "$work"/v2/$pkg-*.rpm)
echo "$deb2"
echo "$rpm2"

step "lintian --pedantic -I (the override for /opt applies)"
lintian --pedantic -I --fail-on error,warning,info,pedantic "$deb1" "$deb2"
echo "lintian: no tag"

step "rpmlint (filters, each with its reason: packaging/rpm/$pkg.rpmlintrc)"
# The two differ in their version only: each finding once.
rpmlint -r "$root/packaging/rpm/$pkg.rpmlintrc" "$rpm1" "$rpm2" >"$work/rpmlint.out" ||
  { cat "$work/rpmlint.out"; fail "rpmlint found errors"; }
awk '!seen[$0]++' "$work/rpmlint.out"

step "rpm: the same tree and links as the Debian package"
# Each package's own files aside: Debian's changelog and lintian override,
# the build ids that rpmbuild links.
dpkg-deb -c "$deb1" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' |
  grep -v -e '^/$' -e '^/usr/share/lintian' -e '/changelog.gz$' | sort >"$work/deb.files"
rpm -qlp "$rpm1" | grep -v '^/usr/lib/.build-id' | sort >"$work/rpm.files"
# The directories of the system, which an RPM does not own.
comm -23 "$work/deb.files" "$work/rpm.files" >"$work/deb-only"
grep -v -x -e /etc -e /opt -e /usr -e /usr/bin -e /usr/share -e /usr/share/doc \
  -e /usr/share/man -e '/usr/share/man/man[15]' -e /var -e /var/log "$work/deb-only" &&
  fail "in the Debian package only (above)"
comm -13 "$work/deb.files" "$work/rpm.files" | grep . && fail "in the RPM only (above)"
echo "the same $(wc -l <"$work/rpm.files") paths"
rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILEFLAGS:fflags} %{FILENAMES}\n]' "$rpm1" >"$work/rpm.attrs"
grep -e ' /etc/quorvel/quorvel.conf$' -e ' /var/log/quorvel$' "$work/rpm.attrs"
grep -q '^drwxrwsr-x root:quorvel  */var/log/quorvel$' "$work/rpm.attrs" ||
  fail "the log directory is not drwxrwsr-x root:quorvel"
grep -q '^-rw-r--r-- root:root cn /etc/quorvel/quorvel.conf$' "$work/rpm.attrs" ||
  fail "quorvel.conf is not %config(noreplace)"
rpm -qlvp "$rpm1" | grep -e '/usr/bin/' -e '/usr/share/man/' -e '/opt/quorvel/etc' -e '/opt/quorvel/log'
echo "dependencies computed from the programs:"
rpm -qp --requires "$rpm1" | grep -e '^libc.so.6()' -e '^libexpat' -e shadow-utils -e coreutils
rpm -qp --requires "$rpm1" | grep -q '^libexpat.so.1()(64bit)' || fail "no dependency on libexpat"

step "rpm: the scripts"
rpm -qp --scripts "$rpm1" >"$work/rpm.scripts"
grep -e 'scriptlet' -e 'groupadd' -e 'install -m' "$work/rpm.scripts"
grep -q 'groupadd -r quorvel' "$work/rpm.scripts" || fail "%pre makes no group"
grep -qF "dir=$prefix/" "$work/rpm.scripts" ||
  fail "%pre does not look for a source install"

step "rpm: install into a scratch root"
if unshare --mount true 2>/dev/null; then
  scratch=$work/rpm-root
  unshare --mount --propagation private "$0" --rpm-scratch-root "$scratch" "$rpm1" "$rpm2"
  # The namespace's mounts ended with it; stay on the scratch root's own
  # file system all the same.
  rm -rf --one-file-system "$scratch"
else
  echo "no mount namespace here: the scratch root install is left out"
fi

step "deb: an earlier source install in $prefix stops the package"
cmake --install "$work/v1" --prefix "$prefix" >/dev/null
ls -ld "$prefix/etc" "$prefix/log"
if apt install "$deb1" >"$work/apt.out" 2>&1; then
  cat "$work/apt.out"
  fail "the package was installed over a source install"
fi
sed -n "/^$pkg: /,/^E: /p" "$work/apt.out"
deb_installed && fail "the refused package is installed"
apt purge "$pkg" >/dev/null 2>&1 || true
rm -rf "$prefix"
echo "(refused; the source install moved away)"

step "deb: install $version"
apt install "$deb1" | tail -n 3
ls -ld "$prefix/etc" "$prefix/log" /var/log/quorvel
ls -l /var/log/quorvel /usr/bin/tav_*_ls /usr/share/man/man1/tav_*_ls.1.gz
grep '^install-dir' /etc/quorvel/quorvel.conf
grep -q '^install-dir = /etc/apache2$' /etc/quorvel/quorvel.conf ||
  fail "the Debian package's quorvel.conf does not name /etc/apache2"

step "a login shell of $user, a member of the group quorvel, right after install"
useradd --create-home --shell /bin/bash --groups quorvel "$user"
id "$user"
login() { echo "\$ $*"; su - "$user" -c "$*"; }
login 'command -v tav_apache_ls tav_iplanet_ls'
login 'tav_apache_ls --version'
login 'tav_iplanet_ls --version'
login 'man -w tav_apache_ls tav_iplanet_ls quorvel.conf'
login 'man tav_apache_ls | head -n 8'
if [ -f /etc/apache2/apache2.conf ]; then
  # A first run with the packaged quorvel.conf: the machine's own Apache
  # configuration, read only.
  login 'tav_apache_ls --servers | sed -n 1,12p'
fi

step "configure: quorvel.conf names the example Apache configuration"
ex=$(mktemp -d)
chmod 755 "$ex"
example "$ex"
sed -i "s|^install-dir = .*|install-dir = $ex/server|" /etc/quorvel/quorvel.conf
grep '^install-dir' "$prefix/etc/quorvel.conf"

step "run as $user"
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
run 0 tav_apache_ls "$ex/htdocs" localhost:8000
run 0 tav_apache_ls "$ex/blog/manual" blog:8080
run 2 tav_apache_ls "$ex/shop" nosuchhost
echo "the log, written by $user:"
tail -n 1 /var/log/quorvel/msg__quorvel-ls.log
grep -q "tav_apache_ls.*0x35e1e0e5" /var/log/quorvel/msg__quorvel-ls.log ||
  fail "the failing run left no record"
as_user tav_iplanet_ls --version

step "deb: upgrade to $next"
apt install "$deb2" | tail -n 3
tav_apache_ls --version | grep -q " $next\$" ||
  fail "the upgrade did not replace the programs"
grep -q "^install-dir = $ex/server\$" /etc/quorvel/quorvel.conf ||
  fail "the upgrade did not keep the edited quorvel.conf"
echo "quorvel.conf kept: $(grep '^install-dir' /etc/quorvel/quorvel.conf)"
run 0 tav_apache_ls "$ex/shop/products" shop

step "deb: remove"
apt remove "$pkg" | tail -n 2
for gone in "$prefix/bin/tav_apache_ls" /usr/bin/tav_apache_ls \
            /usr/share/man/man1/tav_apache_ls.1.gz; do
  [ ! -e "$gone" ] && [ ! -L "$gone" ] || fail "$gone is still there"
done
[ -f /etc/quorvel/quorvel.conf ] || fail "remove must keep quorvel.conf"
echo "programs and links gone; kept until purge: /etc/quorvel/quorvel.conf, /var/log/quorvel"

step "deb: purge"
apt purge "$pkg" | tail -n 2
for gone in "$prefix" /etc/quorvel /var/log/quorvel; do
  [ ! -e "$gone" ] || fail "$gone is still there after purge"
done
echo "purged: $prefix, /etc/quorvel and /var/log/quorvel are gone"
rm -rf "$ex"

echo
echo "== package round trip: passed"
