# The package puts links at @QUORVEL_PKG_PREFIX@/etc and @QUORVEL_PKG_PREFIX@/log. A real
# directory there was made by someone else, most likely an install from
# source into @QUORVEL_PKG_PREFIX@: the package manager would keep it in
# place of the link, and the programs would go on reading its quorvel.conf
# and writing a log that the group quorvel cannot reach. Stop before
# anything is unpacked, and say what to do.
found=false
for pair in etc:/etc/quorvel log:/var/log/quorvel; do
  dir=@QUORVEL_PKG_PREFIX@/${pair%%:*}
  if [ -d "$dir" ] && [ ! -L "$dir" ]; then
    echo "@QUORVEL_PACKAGE_NAME@: $dir is a directory this package did not make (an earlier install from source?): the package needs its link to ${pair#*:} there. Move it away (to $dir.source, say)." >&2
    found=true
  fi
done
if $found; then
  cat >&2 <<TEXT
@QUORVEL_PACKAGE_NAME@: not installed. Move the directory named above away and install
  the package again (then carry what you need of the old quorvel.conf into
  /etc/quorvel/quorvel.conf), or install the source build under /usr/local
  instead (cmake --install build --prefix /usr/local/quorvel) and remove @QUORVEL_PKG_PREFIX@.
TEXT
  exit 1
fi
